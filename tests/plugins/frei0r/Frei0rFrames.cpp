// The plug-in run directly, with nothing of a host in between, for the
// editors' check (scripts/editors) to compare their frames with: raw RGBA
// frames in, raw RGBA frames out, frame n at time n / fps, parameters set by
// name as the editors set them (numbers and switches as 0..1, or key frames
// "frame=value;frame=value" as MLT animates them, colours as 0xRRGGBBAA, the
// file as a path).
//
// Usage: torvik_frei0r_frames PLUGIN WIDTH HEIGHT FPS INPUT OUTPUT [name=value]...

#include "Frei0rHost.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A number, or key frames "frame=value;frame=value" as MLT animates a
// property: linear between keys, held before the first and after the last.
double valueAt(const std::string& text, int frame)
{
    if (text.find('=') == std::string::npos)
        return std::atof(text.c_str());
    std::vector<std::pair<int, double>> keys;
    std::stringstream in(text);
    for (std::string key; std::getline(in, key, ';');) {
        const std::size_t equals = key.find('=');
        if (equals != std::string::npos)
            keys.emplace_back(std::atoi(key.c_str()), std::atof(key.c_str() + equals + 1));
    }
    if (keys.empty())
        return 0.0;
    if (frame <= keys.front().first)
        return keys.front().second;
    for (std::size_t k = 1; k < keys.size(); ++k)
        if (frame < keys[k].first) {
            const auto [from, fromValue] = keys[k - 1];
            const auto [to, toValue] = keys[k];
            return fromValue + (toValue - fromValue) * (double(frame - from) / double(to - from));
        }
    return keys.back().second;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s PLUGIN WIDTH HEIGHT FPS INPUT OUTPUT [name=value]...\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const double fps = std::atof(argv[4]);
    if (width <= 0 || height <= 0 || fps <= 0.0) {
        std::fprintf(stderr, "%s: the size and rate must be positive\n", argv[0]);
        return 2;
    }
    torvik::testing::Frei0rPlugin plugin(argv[1]);
    if (!plugin.loaded() || plugin.init() != 1) {
        std::fprintf(stderr, "%s: cannot load %s: %s\n", argv[0], argv[1], plugin.error.c_str());
        return 1;
    }
    f0r_plugin_info_t info{};
    plugin.getPluginInfo(&info);

    struct Setting {
        int index;
        int type;
        std::string value;
    };
    std::vector<Setting> settings;
    for (int a = 7; a < argc; ++a) {
        const std::string setting = argv[a];
        const std::size_t equals = setting.find('=');
        int index = 0;
        f0r_param_info_t param{};
        for (; index < info.num_params; ++index) {
            plugin.getParamInfo(&param, index);
            if (equals != std::string::npos && setting.compare(0, equals, param.name) == 0 &&
                std::string(param.name).size() == equals)
                break;
        }
        if (index == info.num_params) {
            std::fprintf(stderr, "%s: no parameter in \"%s\"\n", argv[0], setting.c_str());
            return 2;
        }
        settings.push_back({index, param.type, setting.substr(equals + 1)});
    }

    int status = 0;
    {
        torvik::testing::Frei0rInstance instance(plugin, width, height);
        std::ifstream in(argv[5], std::ios::binary);
        std::ofstream out(argv[6], std::ios::binary | std::ios::trunc);
        std::vector<std::uint8_t> frame(std::size_t(width) * std::size_t(height) * 4);
        int n = 0;
        while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frame.size()))) {
            // Every value again before each frame, as hosts hand them.
            for (const Setting& setting : settings) {
                if (setting.type == F0R_PARAM_STRING) {
                    instance.setString(setting.index, setting.value);
                } else if (setting.type == F0R_PARAM_COLOR) {
                    const unsigned long rgba = std::strtoul(setting.value.c_str(), nullptr, 16);
                    instance.setColour(setting.index,
                                       {float((rgba >> 24) & 0xff) / 255.0f, float((rgba >> 16) & 0xff) / 255.0f,
                                        float((rgba >> 8) & 0xff) / 255.0f});
                } else {
                    instance.setDouble(setting.index, valueAt(setting.value, n));
                }
            }
            const auto rendered = instance.render(n / fps, frame);
            out.write(reinterpret_cast<const char*>(rendered.data()), std::streamsize(rendered.size()));
            ++n;
        }
        if (!in.eof() || in.gcount() != 0 || !out) {
            std::fprintf(stderr, "%s: %s is not whole frames, or %s cannot be written\n", argv[0], argv[5], argv[6]);
            status = 1;
        }
    }
    plugin.deinit();
    return status;
}
