// One record of the getdents64 system call, which glibc does not declare.
#pragma once

#include <sys/types.h>

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};
