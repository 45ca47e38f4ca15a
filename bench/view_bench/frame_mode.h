#pragma once
#include <QString>

// The --frame mode of view_bench: the real image view stepping through photos on disk.
int RunFrameMode(int argc, char** argv, void (*plainDecode)(const QString&, unsigned));
