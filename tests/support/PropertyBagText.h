// A text value of a property bag, as the device enumerator's monikers hand them out.
#pragma once

#include <oaidl.h>

#include <string>

// The value's text; empty when the bag has no such value or it is not a text.
std::wstring ReadBagText(IPropertyBag* bag, const wchar_t* name);
