// The App shared library: every module under packages/, platform/ and app/ is linked into it
// whole; the host program reaches them through the entry in app/main.
