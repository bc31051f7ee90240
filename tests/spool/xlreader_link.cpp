// The PCL XL stream reader, compiled into the spool tests.
#include "../render/xlreader.cpp"
