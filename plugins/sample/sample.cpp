// The sample printer description's plug-in library. The sample needs none of
// the optional hooks: the driver's wrappers give their defaults, the
// configuration is loaded as compiled, and there is no custom data. The
// library only has to be there, beside the description, for the driver to
// load the configuration at all.

// Reports which plug-in this is; the driver does not look for it.
extern "C" __attribute__((visibility("default"))) const char* SamplePlugInName(void) { return "sample"; }
