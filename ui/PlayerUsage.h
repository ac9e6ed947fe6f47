#pragma once

// What `tunpak-player --help` prints.
const char* playerUsageText();
