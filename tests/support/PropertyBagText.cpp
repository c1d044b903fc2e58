/*
 * Reads one named value and yields text only if it is a BSTR.
 */
#include "PropertyBagText.h"

#include "Variant.h"

std::wstring ReadBagText(IPropertyBag* bag, const wchar_t* name) {
    UniqueVariant value;
    std::wstring text;
    if (SUCCEEDED(bag->Read(name, value.put(), nullptr)) && value->vt == VT_BSTR) text = value->bstrVal;
    return text;
}
