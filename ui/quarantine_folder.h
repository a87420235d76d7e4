// Where a quarantine may be: a folder that only the user can change, reached
// without a link, through folders that no one else can change (the rule ssh
// applies to the folders of its keys). The scan that fills a quarantine, the
// restore that empties it and the folder a restore writes into all follow it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/kernel32/unique_fd.h"

// The folder at path, opened for reading, or an invalid descriptor with an
// error text for the user. bMakeWhenMissing makes a missing folder (mode
// 0700) through its opened parent. An existing folder is taken only when
// the user owns it and others have no access to it; its mode and owner are
// never changed. Every folder above it belongs to root or the user and no
// one else may write in it, but for a sticky folder of root's (as /tmp),
// where no one else can rename or remove what the user keeps.
win::paths::UniqueFd OpenPrivateFolder(const std::filesystem::path& path, bool bMakeWhenMissing, std::string& error);
