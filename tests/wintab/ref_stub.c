/* Defines one global int, zero-initialised, and nothing else. */
int wintab_ref_stub;
