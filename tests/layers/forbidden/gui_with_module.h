// Must fail the check: a Gui header under its module folder.
#include <QtGui/qcolor.h>
