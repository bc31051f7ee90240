// The PCL XL stream reader, compiled into the spool tests.
#include "../shared/pclxl/xlreader.cpp"
