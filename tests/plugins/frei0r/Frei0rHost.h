/*
 * Opens a frei0r plug-in library and drives it through its exported entry points, as a host does.
 * Frei0rPlugin loads the library with dlopen and looks up each entry point by name into a public
 * function pointer. Frei0rInstance wraps one handle made by the plug-in's construct, and hands
 * parameters and frames to it through those pointers. A caller checks loaded(), calls init(),
 * makes and drops its instances, and then calls deinit() before the plugin object closes the
 * library.
 */
#pragma once

// The built torvik.so as a frei0r host sees it: opened with dlopen, its
// entry points looked up by name, instances made and freed through them.

#include "support/FrameRows.h"

extern "C" {
#include <frei0r.h>
}

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace torvik::testing {

class Frei0rPlugin {
  public:
    // RTLD_NOW resolves every undefined symbol at load, so a library with unresolved symbols fails
    // here rather than on a later call.
    explicit Frei0rPlugin(const char* path) : library(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (library == nullptr) {
            error = dlerror();
            return;
        }
        // A failed lookup does not stop the constructor: it appends to error and leaves that
        // pointer null, so one message names every missing entry point.
        init = symbol<int (*)()>("f0r_init");
        deinit = symbol<void (*)()>("f0r_deinit");
        getPluginInfo = symbol<void (*)(f0r_plugin_info_t*)>("f0r_get_plugin_info");
        getParamInfo = symbol<void (*)(f0r_param_info_t*, int)>("f0r_get_param_info");
        construct = symbol<f0r_instance_t (*)(unsigned, unsigned)>("f0r_construct");
        destruct = symbol<void (*)(f0r_instance_t)>("f0r_destruct");
        setParamValue = symbol<void (*)(f0r_instance_t, f0r_param_t, int)>("f0r_set_param_value");
        getParamValue = symbol<void (*)(f0r_instance_t, f0r_param_t, int)>("f0r_get_param_value");
        update = symbol<void (*)(f0r_instance_t, double, const std::uint32_t*, std::uint32_t*)>("f0r_update");
    }
    Frei0rPlugin(const Frei0rPlugin&) = delete;
    Frei0rPlugin& operator=(const Frei0rPlugin&) = delete;
    ~Frei0rPlugin()
    {
        if (library != nullptr)
            dlclose(library);
    }

    // True only when dlopen succeeded and every lookup found its symbol.
    bool loaded() const { return error.empty(); }

    std::string error;
    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*getPluginInfo)(f0r_plugin_info_t*) = nullptr;
    void (*getParamInfo)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*setParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*getParamValue)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const std::uint32_t*, std::uint32_t*) = nullptr;

  private:
    template <class F>
    F symbol(const char* name)
    {
        void* address = dlsym(library, name);
        if (address == nullptr)
            error += std::string("no ") + name + "; ";
        return reinterpret_cast<F>(address);
    }

    void* library;
};

// One instance of the plug-in, freed through f0r_destruct.
class Frei0rInstance {
  public:
    // construct may return a null handle; the destructor then skips destruct, but the setters and
    // render pass the null handle on unchanged.
    Frei0rInstance(const Frei0rPlugin& plugin, int width, int height)
        : plugin(plugin), handle(plugin.construct(unsigned(width), unsigned(height))), width(width), height(height)
    {
    }
    Frei0rInstance(const Frei0rInstance&) = delete;
    Frei0rInstance& operator=(const Frei0rInstance&) = delete;
    ~Frei0rInstance()
    {
        if (handle != nullptr)
            plugin.destruct(handle);
    }

    // frei0r takes each parameter by address, so the value is passed as a pointer to this local.
    void setDouble(int index, double value) { plugin.setParamValue(handle, &value, index); }
    void setColour(int index, f0r_param_color_t colour) { plugin.setParamValue(handle, &colour, index); }
    void setString(int index, const std::string& value)
    {
        // Hosts free their copy right after the call.
        std::vector<char> copy(value.begin(), value.end());
        copy.push_back('\0');
        char* text = copy.data();
        // A string parameter is passed as a pointer to a char pointer, not as the text itself.
        plugin.setParamValue(handle, &text, index);
        // The text is overwritten after the call, so a plug-in that kept the pointer instead of
        // copying the text would later read only 'x's.
        copy.assign(copy.size(), 'x');
    }

    // One frame of red, green, blue, alpha bytes, rows top-down.
    std::vector<std::uint8_t> render(double time, const std::vector<std::uint8_t>& frame)
    {
        std::vector<std::uint32_t> in(std::size_t(width) * std::size_t(height));
        // Copies width × height × 4 bytes, so frame must hold at least one whole frame of that
        // size.
        std::memcpy(in.data(), frame.data(), in.size() * 4);
        std::vector<std::uint32_t> out(in.size());
        plugin.update(handle, time, in.data(), out.data());
        std::vector<std::uint8_t> bytes(out.size() * 4);
        std::memcpy(bytes.data(), out.data(), bytes.size());
        return bytes;
    }

    // Only a reference, so the plugin object must outlive every instance made from it.
    const Frei0rPlugin& plugin;
    f0r_instance_t handle;
    int width;
    int height;
};

} // namespace torvik::testing
