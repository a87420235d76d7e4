#!/usr/bin/env python3
"""Makes FOLDER anew with the files 0 .. COUNT-1, each 32768 bytes of "x":
hard links, a new file every 50000 (within any filesystem's link limit).

Usage: make_bulk_folder.py FOLDER COUNT
"""
import os
import shutil
import sys

LINKS_PER_FILE = 50000


def main(folder, count):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    head = None
    for i in range(count):
        path = os.path.join(folder, str(i))
        if i % LINKS_PER_FILE == 0:
            with open(path, "wb") as f:
                f.write(b"x" * 32768)
            head = path
        else:
            os.link(head, path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]))
