// The statistics dock in the main window: the figures of the document in
// front and of its selection, the session, the goals and their bar.
#include "test_main.h"
