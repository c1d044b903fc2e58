// The factory table of halcyra_testmodule.ax: one filter class, as the real module has.
#include "TestClasses.h"
#include "TestObject.h"

namespace {

CRefObject* CreateTestServer(IUnknown* outer, HRESULT* status) {
    return CTestObject::Create(outer, status, CLSID_TestServer);
}

const FilterSetup kTestServerSetup = {&CLSID_TestServer, kTestServerName, kTestFilterMerit, 1, &TestOutputPin};

}  // namespace

extern const FactoryEntry FactoryTable[] = {
    {kTestServerName, &CLSID_TestServer, CreateTestServer, nullptr, &kTestServerSetup, nullptr},
};
extern const int FactoryCount = 1;
