/* The shared library is the whole static archive; this unit only gives the target a source. */
