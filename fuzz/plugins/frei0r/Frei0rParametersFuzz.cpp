// A frei0r host's calls with any values: every parameter set to any double,
// colour or string (rates of any text, parameter files that are missing,
// folders, damaged or whole with any values), read back, and frames at any
// time (a few light frames an input), on instances from 1 × 1 to 32 × 32.

#include "Frei0rParameters.h"
#include "effect/ParameterFile.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

extern "C" {
#include <frei0r.h>
}

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace torvik;
using torvik::fuzz::anyFloat;
using torvik::fuzz::anyParameters;
using torvik::fuzz::MemoryFile;
using torvik::fuzz::require;

namespace {

constexpr int largestSide = 32;
constexpr int mostFrames = 6;
// A frame's work hardly depends on its size: velocity 255 (which a file, or
// the dialog's number field, can hold) runs 205 steps after a warm-up of 30,
// each with 12 updates of up to 2550 sparks. That is some 40 ms in a release
// build but one to three seconds under the sanitizers and the fuzzer's
// probes, and an input has several frames. The renderer under any values is
// ExecutePathFuzz's business; here a frame only has to carry the plug-in's
// times and settings through, so the velocity and spark density this target
// hands over, as doubles or in files, stay at or below these: an input then
// runs in well under a second.
constexpr std::uint8_t mostVelocity = 55; // 5 steps a frame
constexpr std::uint8_t mostSparkDensity = 50;

double anyDouble(FuzzedDataProvider& input)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr std::array<double, 10> special{std::numeric_limits<double>::quiet_NaN(),
                                             infinity,
                                             -infinity,
                                             std::numeric_limits<double>::max(),
                                             std::numeric_limits<double>::lowest(),
                                             std::numeric_limits<double>::denorm_min(),
                                             -0.0,
                                             0.5,
                                             1.0,
                                             1.0e300};
    if (input.ConsumeBool())
        return special[input.ConsumeIntegralInRange<std::size_t>(0, special.size() - 1)];
    return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
}

// Any parameters, with the fire kept light.
FilterParameters anyLightParameters(FuzzedDataProvider& input)
{
    FilterParameters parameters = anyParameters(input);
    parameters.velocity = std::min(parameters.velocity, mostVelocity);
    parameters.sparkDensity = std::min(parameters.sparkDensity, mostSparkDensity);
    return parameters;
}

// A host's double for a row, held at or below the light fire's bound for the
// two rows that set a frame's work; NaN and the values below pass as they
// are.
double lightDouble(const frei0r::Frei0rParameter& parameter, double value)
{
    if (parameter.row == nullptr)
        return value;
    if (parameter.row->name == "velocity")
        return std::min(value, frei0r::doubleFromRowValue(*parameter.row, mostVelocity));
    if (parameter.row->name == "sparkDensity")
        return std::min(value, frei0r::doubleFromRowValue(*parameter.row, mostSparkDensity));
    return value;
}

// The text a host sets for the parameter file: nothing, a path to nothing,
// a folder, or a file of any bytes or of a whole track with any values.
std::string parametersFile(FuzzedDataProvider& input, const MemoryFile& file)
{
    switch (input.ConsumeIntegralInRange(0, 4)) {
    case 0:
        return "";
    case 1:
        return "/nonexistent/torvik-fuzz.tvk";
    case 2:
        return "/";
    case 3:
        file.hold(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 64)));
        return file.path;
    default: {
        KeyTrack track = makeTrack(anyLightParameters(input));
        const int keys = input.ConsumeIntegralInRange(0, 3);
        for (int k = 0; k < keys; ++k) {
            const std::int32_t frame = input.ConsumeIntegral<std::int32_t>();
            setKey(track, frame, anyLightParameters(input));
        }
        track.setDialogFrame(input.ConsumeIntegral<std::int32_t>());
        file.hold(encodeParameterFile(track, input.ConsumeIntegral<std::int32_t>()));
        return file.path;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const MemoryFile file;
    static const bool ready = f0r_init() == 1;
    require(ready, "the plug-in starts");

    FuzzedDataProvider input(data, size);
    const int width = input.ConsumeIntegralInRange(1, largestSide);
    const int height = input.ConsumeIntegralInRange(1, largestSide);
    f0r_instance_t instance = f0r_construct(unsigned(width), unsigned(height));
    require(instance != nullptr, "an instance of a small size is made");

    const auto list = frei0r::parameterList();
    std::vector<std::uint32_t> in(std::size_t(width) * std::size_t(height));
    std::vector<std::uint32_t> out(in.size());
    int frames = 0;
    while (input.remaining_bytes() > 0) {
        // Indexes a little beyond both ends of the list.
        const int index = input.ConsumeIntegralInRange(-2, int(list.size()) + 1);
        const bool listed = index >= 0 && std::size_t(index) < list.size();
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            if (!listed) {
                double value = anyDouble(input);
                f0r_set_param_value(instance, &value, index);
                break;
            }
            switch (list[std::size_t(index)].type) {
            case frei0r::ParamType::string: {
                std::string text = index == frei0r::paramsFileIndex ? parametersFile(input, file)
                                                                    : input.ConsumeRandomLengthString(16);
                char* value = text.data();
                f0r_set_param_value(instance, &value, index);
                break;
            }
            case frei0r::ParamType::boolean:
            case frei0r::ParamType::number: {
                double value = lightDouble(list[std::size_t(index)], anyDouble(input));
                f0r_set_param_value(instance, &value, index);
                break;
            }
            case frei0r::ParamType::colour: {
                f0r_param_color_t value{anyFloat(input), anyFloat(input), anyFloat(input)};
                f0r_set_param_value(instance, &value, index);
                break;
            }
            case frei0r::ParamType::position:
                break;
            }
            break;
        }
        case 1: {
            if (!listed)
                break;
            switch (list[std::size_t(index)].type) {
            case frei0r::ParamType::string: {
                char* value = nullptr;
                f0r_get_param_value(instance, &value, index);
                require(value != nullptr, "a string reads back");
                break;
            }
            case frei0r::ParamType::boolean:
            case frei0r::ParamType::number: {
                double value = -1.0;
                f0r_get_param_value(instance, &value, index);
                require(value >= 0.0 && value <= 1.0, "a number reads back inside 0..1");
                break;
            }
            case frei0r::ParamType::colour: {
                f0r_param_color_t value{-1.0f, -1.0f, -1.0f};
                f0r_get_param_value(instance, &value, index);
                require(value.r >= 0.0f && value.r <= 1.0f && value.g >= 0.0f && value.g <= 1.0f && value.b >= 0.0f &&
                            value.b <= 1.0f,
                        "a colour reads back inside 0..1");
                break;
            }
            case frei0r::ParamType::position:
                break;
            }
            break;
        }
        default: {
            if (++frames > mostFrames)
                break;
            const std::uint32_t shade = input.ConsumeIntegral<std::uint32_t>();
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] = shade * std::uint32_t(i + 1);
            f0r_update(instance, anyDouble(input), in.data(), out.data());
            break;
        }
        }
    }
    f0r_destruct(instance);
    return 0;
}
