/*
 * Defines a factory table whose rows give each class a name, an identifier and a creation
 * function, and some of them an init callback or filter setup. Three creation functions go through
 * CTestObject::Create; the other two return no object. RecordInit logs its calls in InitCalls,
 * which nothing here clears, so a test must account for entries already there.
 */
#include "UnitFactoryTable.h"

#include "TestObject.h"

std::vector<InitCall> InitCalls;

namespace {

CRefObject* CreateUnitFilter(IUnknown* outer, HRESULT* status) {
    return CTestObject::Create(outer, status, CLSID_UnitFilter);
}

CRefObject* CreateUnitHelper(IUnknown* outer, HRESULT* status) {
    return CTestObject::Create(outer, status, CLSID_UnitHelper);
}

CRefObject* CreateFailingConstruction(IUnknown* outer, HRESULT* status) {
    return CTestObject::Create(outer, status, CLSID_FailingConstruction, E_OUTOFMEMORY);
}

CRefObject* CreateNoObjectWithStatus(IUnknown*, HRESULT* status) {
    *status = E_ACCESSDENIED;
    return nullptr;
}

// Leaves the status as the caller set it, so a null result may come with a success code.
CRefObject* CreateNoObjectNoStatus(IUnknown*, HRESULT*) { return nullptr; }

void RecordInit(BOOL loading, const CLSID* classId) { InitCalls.push_back({loading, classId}); }

}  // namespace

extern const FilterSetup UnitFilterSetup = {&CLSID_UnitFilter, kUnitFilterName, kTestFilterMerit, 1, &TestOutputPin};

extern const FactoryEntry FactoryTable[] = {
    {kUnitFilterName, &CLSID_UnitFilter, CreateUnitFilter, nullptr, &UnitFilterSetup, nullptr},
    {L"Halcyra Unit Helper", &CLSID_UnitHelper, CreateUnitHelper, RecordInit, nullptr, nullptr},
    {L"Halcyra Unit Failing Construction", &CLSID_FailingConstruction, CreateFailingConstruction, RecordInit, nullptr,
     nullptr},
    {L"Halcyra Unit No Object With Status", &CLSID_NoObjectWithStatus, CreateNoObjectWithStatus, nullptr, nullptr,
     nullptr},
    {L"Halcyra Unit No Object", &CLSID_NoObjectNoStatus, CreateNoObjectNoStatus, nullptr, nullptr, nullptr},
};
extern const int FactoryCount = sizeof FactoryTable / sizeof FactoryTable[0];
