// Stand-ins for parts of the spool library that are built separately: each
// is weak, so the library's own definition takes its place once it exists.
// They model only what the job-output tests rely on.
#include <cstring>

#include "spool/sortfile.h"
#include "spool/spl.h"
#include "spool/spoolout.h"
#include "winspool.h"
