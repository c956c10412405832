// Must fail the check: a Widgets header under its module folder.
#include <QtWidgets/QWidget>
