// `orvane quarantine list DIR`: what a quarantine holds and held, one entry
// a line.
#pragma once

// Runs the command on argv[2] onwards; its exit status.
int RunQuarantine(int argc, char** argv);
