/*
 * Each row of the parameter table writes its own default into the set; defaultParameters does this
 * to a new one.
 */
#include "FilterParameters.h"

#include "ParameterTable.h"

namespace torvik {

void resetToDefaults(FilterParameters& parameters)
{
    for (const ParameterInfo& row : parameterTable())
        setParameterValue(parameters, row, row.defaultValue);
}

FilterParameters defaultParameters()
{
    FilterParameters parameters;
    resetToDefaults(parameters);
    return parameters;
}

} // namespace torvik
