// The console program's entry: console start-up, the engine, and shutdown.
#pragma once

int ConsoleMain(int argc, char** argv);
