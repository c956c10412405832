// Must fail the check: a Widgets class by its bare name, after a spaced directive.
// clang-format off
#  include "QWidget"
// clang-format on
