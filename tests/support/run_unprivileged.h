// Running a piece of a test without root's power over file permissions.
#pragma once

#include <functional>

// Runs body in a child process without root's privileges when the tests run
// as root, so that file permissions apply; returns body's result.
int RunUnprivileged(const std::function<int()>& body);
