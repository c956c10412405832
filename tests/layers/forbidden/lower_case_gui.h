// Must fail the check: a Gui header by its lower-case file name.
#include <qpainter.h>
