// Must pass the check: Qt Core and our own headers only.
#include "link/protocol.h"

#include <QByteArray>
#include <QtCore/QObject>
