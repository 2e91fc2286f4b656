#pragma once
// Sub-commands of kelvarino-cli; each receives the arguments after its name and returns the
// process exit code.
int CmdInfo(int argc, char** argv);
int CmdRun(int argc, char** argv);
int CmdRemap(int argc, char** argv);
int CmdCheck(int argc, char** argv);
