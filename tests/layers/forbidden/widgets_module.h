// Must fail the check: the whole Widgets module.
#include <QtWidgets>
