#include "CustomLookAndFeel.h"

// Out of line so that the class's vtable lives in one object file.
CustomLookAndFeel::CustomLookAndFeel() = default;
CustomLookAndFeel::~CustomLookAndFeel() = default;
