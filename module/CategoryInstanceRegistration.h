// Registration of a class's instances in a filter category, for the rows of the factory
// table that carry a CategoryInstanceSetup.
#pragma once

#include "CategoryInstanceSetup.h"

// Removes every instance of the class from the category, also those of an earlier
// registration, and touches no other class's instances; registering, then registers
// the instances of this moment through the mapper. Unregistering leaves no empty
// Instance key of the category behind.
HRESULT UpdateCategoryInstances(REFCLSID classId, const CategoryInstanceSetup& setup, IFilterMapper2* mapper,
                                BOOL registering);
