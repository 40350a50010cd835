// Gives the precompiled header of the modules a target to be built in.
