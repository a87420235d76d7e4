// CPoint, CSize and CRect: the platform's point, size and rectangle with helpers.
#pragma once

#include "platform/base/windef.h"

class CPoint : public win::POINT {
public:
    CPoint() : win::POINT{0, 0} {}
    CPoint(int initX, int initY) : win::POINT{initX, initY} {}
    // Converting constructor, so a bare platform point can be used wherever a CPoint is taken.
    CPoint(win::POINT point) : win::POINT(point) {}
};

class CSize : public win::SIZE {
public:
    CSize() : win::SIZE{0, 0} {}
    CSize(int initCX, int initCY) : win::SIZE{initCX, initCY} {}
    CSize(win::SIZE size) : win::SIZE(size) {}
};

class CRect : public win::RECT {
public:
    CRect() : win::RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : win::RECT{l, t, r, b} {}
    CRect(const win::RECT& rect) : win::RECT(rect) {}

    // No normalising is done, so CRect(5, 0, 2, 0).Width() is -3.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    win::BOOL PtInRect(win::POINT point) const
    {
        // Half-open test: the left and top edges are inside, and the right and bottom edges are
        // not. In CRect(0, 0, 10, 10) the point (10, 5) is outside.
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }
    // Lets a CRect go straight to platform calls that take a RECT pointer.
    operator win::RECT*() { return this; }
    operator const win::RECT*() const { return this; }
};
