/*
 * Turns each row of the parameter table into an OBS setting keyed by the row's name: defaults seed
 * the settings, property groups show them by page, and parametersFrom reads them back clamped. All
 * three filter rows through shows, so each key read has a default, and rows a host hides keep the
 * effect's defaults.
 */
#include "ParameterProperties.h"

#include "Frei0rParameters.h"
#include "ModuleText.h"

#include "effect/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace torvik::obs {
namespace {

// One property group per page: name is both the group's key and its locale key, and label is its
// English fallback.
struct PageGroup {
    Page page;
    const char* name;
    const char* label;
};
constexpr PageGroup pageGroups[] = {
    {Page::transitions, "pageTransition", "Transition"},
    {Page::fire, "pageFire", "Fire"},
    {Page::color, "pageColor", "Colour"},
    {Page::mask, "pageMask", "Mask"},
    {Page::addition, "pageAddition", "Sparks, glow and drops"},
};

// A row off the transitions page shows for both hosts; of that page only effectType and
// effectDirection show, and only for the transition host.
bool shows(Host host, const ParameterInfo& row)
{
    if (row.page != Page::transitions)
        return true;
    return host == Host::transition && (row.name == "effectType" || row.name == "effectDirection");
}

// OBS keeps colours as 0xAABBGGRR, the effect as 0x00BBGGRR.
long long obsColour(Colour colour) { return 0xFF000000LL | colour; }

// A row with value names becomes an integer list whose value is the name's index; any other row
// gets a control by kind. Labels come from the locale under the row's name.
obs_property_t* addRow(obs_properties_t* group, const ParameterInfo& row)
{
    const std::string key(row.name);
    const std::string label = text(key, frei0r::displayLabel(row).c_str());
    const auto values = valueNames(row);
    if (!values.empty()) {
        obs_property_t* list =
            obs_properties_add_list(group, key.c_str(), label.c_str(), OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
        // Each item's locale key is the row name and the index, e.g. "effectType.0".
        for (std::size_t v = 0; v < values.size(); ++v)
            obs_property_list_add_int(
                list, text(key + "." + std::to_string(v), frei0r::displayValueName(values[v]).c_str()).c_str(),
                (long long)v);
        return list;
    }
    switch (row.kind) {
    case ParameterKind::byte:
        return obs_properties_add_int_slider(group, key.c_str(), label.c_str(), int(row.minimum), int(row.maximum), 1);
    case ParameterKind::flag:
        return obs_properties_add_bool(group, key.c_str(), label.c_str());
    case ParameterKind::colour:
        return obs_properties_add_color(group, key.c_str(), label.c_str());
    case ParameterKind::real: {
        const auto range = frei0r::numberRange(row);
        // Real sliders take their bounds from numberRange, not the row's own minimum and maximum,
        // in steps of 0.1.
        return obs_properties_add_float_slider(group, key.c_str(), label.c_str(), range.minimum, range.maximum, 0.1);
    }
    }
    return nullptr;
}

} // namespace

FilterParameters parametersFrom(obs_data_t* settings, Host host)
{
    FilterParameters parameters = defaultParameters();
    for (const ParameterInfo& row : parameterTable()) {
        if (!shows(host, row))
            continue;
        const std::string key(row.name);
        switch (row.kind) {
        case ParameterKind::byte:
            setParameterValue(parameters, row,
                              std::clamp(double(obs_data_get_int(settings, key.c_str())), row.minimum, row.maximum));
            break;
        case ParameterKind::flag:
            setParameterValue(parameters, row, obs_data_get_bool(settings, key.c_str()) ? 1.0 : 0.0);
            break;
        case ParameterKind::colour:
            // Masks off OBS's alpha byte: a stored 0xFF0000FF becomes 0x0000FF.
            setParameterValue(parameters, row, double(obs_data_get_int(settings, key.c_str()) & 0xFFFFFF));
            break;
        case ParameterKind::real: {
            const auto range = frei0r::numberRange(row);
            const double value = obs_data_get_double(settings, key.c_str());
            // A non-finite stored value becomes 0.0, since std::clamp would pass NaN through.
            setParameterValue(parameters, row,
                              std::isfinite(value) ? std::clamp(value, range.minimum, range.maximum) : 0.0);
            break;
        }
        }
    }
    return parameters;
}

void setParameterDefaults(obs_data_t* settings, Host host)
{
    for (const ParameterInfo& row : parameterTable()) {
        if (!shows(host, row))
            continue;
        const std::string key(row.name);
        switch (row.kind) {
        case ParameterKind::byte:
            obs_data_set_default_int(settings, key.c_str(), (long long)row.defaultValue);
            break;
        case ParameterKind::flag:
            obs_data_set_default_bool(settings, key.c_str(), row.defaultValue != 0.0);
            break;
        case ParameterKind::colour:
            // The effect's colour gets an opaque alpha byte: 0x0000FF is stored as 0xFF0000FF,
            // which parametersFrom masks off again.
            obs_data_set_default_int(settings, key.c_str(), obsColour(Colour(row.defaultValue)));
            break;
        case ParameterKind::real:
            obs_data_set_default_double(settings, key.c_str(), row.defaultValue);
            break;
        }
    }
}

void addParameterGroups(obs_properties_t* properties, Host host)
{
    for (const PageGroup& page : pageGroups) {
        // Without this the filter would get an empty transitions group, since shows rejects every
        // row of that page for it.
        if (page.page == Page::transitions && host != Host::transition)
            continue;
        obs_properties_t* group = obs_properties_create();
        // Rows keep table order within their page, and each control's long description comes from
        // the locale under "name.Description", or else from the row's own description.
        for (const ParameterInfo& row : parameterTable())
            if (row.page == page.page && shows(host, row))
                if (obs_property_t* property = addRow(group, row))
                    obs_property_set_long_description(
                        property,
                        text(std::string(row.name) + ".Description", std::string(row.description).c_str()).c_str());
        obs_properties_add_group(properties, page.name, text(page.name, page.label), OBS_GROUP_NORMAL, group);
    }
}

} // namespace torvik::obs
