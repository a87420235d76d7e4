/*
 * Checks the framework's run-time class information and its CString. Two test classes declared
 * with DECLARE_DYNAMIC and IMPLEMENT_DYNAMIC form the chain CDerivedThing, CBaseThing, CWnd, and
 * IsKindOf must follow that chain upward but not downward or sideways. The string tests cover
 * building, comparing, searching and Format output of 5009 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/framework.h"

namespace {

class CBaseThing : public CWnd {
    DECLARE_DYNAMIC(CBaseThing)
};
IMPLEMENT_DYNAMIC(CBaseThing, CWnd)

class CDerivedThing : public CBaseThing {
    DECLARE_DYNAMIC(CDerivedThing)
};
IMPLEMENT_DYNAMIC(CDerivedThing, CBaseThing)

TEST(RuntimeClass, AnswersKindOfQueriesAlongItsAncestry)
{
    CDerivedThing thing;
    // Queried through a const CObject reference, so the answers come from the run-time class the
    // object carries, not from its static type.
    const CObject& object = thing;
    EXPECT_STREQ(object.GetRuntimeClass()->m_lpszClassName, "CDerivedThing");
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CDerivedThing)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CBaseThing)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(object.IsKindOf(RUNTIME_CLASS(CDialog)));

    CBaseThing base;
    // A base object is not a kind of its subclass.
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CDerivedThing)));
}

TEST(CStringText, BuildsComparesAndSearches)
{
    CString empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_STREQ(static_cast<LPCTSTR>(empty), "");
    // Constructing from a null pointer gives an empty string.
    EXPECT_TRUE(CString(nullptr).IsEmpty());

    CString text = "Can't open link:";
    text += "\n\n";
    text += CString("tail");
    text += '!';
    EXPECT_EQ(text, "Can't open link:\n\ntail!");
    // 16 characters of "Can't open link:", 2 newlines, 4 of "tail" and the "!" make 23, and "tail"
    // starts at 18.
    EXPECT_EQ(text.GetLength(), 23);
    EXPECT_EQ(text.Find("tail"), 18);
    EXPECT_EQ(text.Find("missing"), -1);
    EXPECT_EQ(text.Left(4), "Can'");
    EXPECT_EQ(CString("a") + "b" + CString("c"), "abc");

    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringText, FormatsTextsOfAnyLength)
{
    CString text;
    text.Format("Unknown Error (%d) occurred.", -5);
    EXPECT_EQ(text, "Unknown Error (-5) occurred.");

    const std::string longPath(5000, 'x');
    text.Format("%s\\%s", longPath.c_str(), "file.vbs");
    // 5000 x's, one backslash and the 8 characters of "file.vbs" make 5009.
    EXPECT_EQ(text.GetLength(), 5009);
    EXPECT_EQ(text.Find("\\file.vbs"), 5000);
}

}  // namespace
