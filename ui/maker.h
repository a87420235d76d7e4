// The maker's web address and copyright line, shown by both dialogs and
// the version data.
#pragma once

#define MAKER_HOST_NAME "www.example.com"
#define MAKER_WEB_ADDRESS "https://www.example.com/"
#define MAKER_COPYRIGHT "Copyright (C) 2026 Vantrel"
