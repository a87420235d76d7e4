// --version names the reader that was chosen, and the thread pool where
// io_uring is refused.
#include <stdio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(ReaderChoice, VersionNamesTheReader)
{
    // Each variable precedes the command, so the shell popen starts sets it for that command only;
    // a failed popen leaves the output empty.
    auto version = [](const std::vector<std::string>& variables) {
        std::string command;
        for (const std::string& variable : variables)
            command += variable + " ";
        command += std::string(ORVANE_PROGRAM) + " --version";
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            ::pclose(pipe);
        }
        return out;
    };
    // With io_uring refused on request, the reason given is the text for EPERM.
    EXPECT_EQ(version({"ORVANE_NO_IO_URING=1"}),
              "orvane 1.0.0.1\nreads files with a pool of threads (io_uring refused: Operation not permitted)\n");
    std::string chosen = version({});
    // Without the variable the host decides, so either reader line is accepted.
    EXPECT_TRUE(chosen == "orvane 1.0.0.1\nreads files through io_uring\n" ||
                chosen.starts_with("orvane 1.0.0.1\nreads files with a pool of threads (io_uring refused: "))
        << chosen;
}

}  // namespace
