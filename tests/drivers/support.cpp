#include "support.h"
#include "device/ftd2xx_module.h"

#include <dlfcn.h>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

DriverSession::DriverSession(Driver driver, const std::string& settings) : driver_(driver) {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("velkaro-drivers-" + std::to_string(random()));
    fs::create_directories(folder_);
    std::string ini = "[vusb]\nlog=vusb.log\nvcd=pins\n[vchip]\nlog=vchip.log\nvcd=pins\n";
    if (size_t at = settings.find("[vchip]"); at != std::string::npos)
        ini += settings.substr(0, at) + settings.substr(at + 7);
    else
        ini += settings;
    if (settings.find("[device") == std::string::npos)
        ini += std::string("\n[device0]\nserial=") + test_serial + "\ndescription=Velkaro driver test\n";
    std::ofstream(folder_ / "vchip.ini", std::ios::binary) << ini;
    setenv("VELKARO_VCHIP_SETTINGS", (folder_ / "vchip.ini").c_str(), 1);
    bound = bind_driver(driver) == driver;
    // The virtual chip's library may outlive its unloading: start it afresh.
    if (bound && driver == Driver::d2xx)
        if (auto reload = reinterpret_cast<void (*)()>(dlsym(d2xx.ftModule, "VChip_Reload"))) reload();
}

DriverSession::~DriverSession() {
    release_driver();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string DriverSession::log() const {
    return read_text(folder_ / (driver_ == Driver::d2xx ? "vchip.log" : "vusb.log"));
}

std::vector<Timed> DriverSession::pins(const std::string& serial) const {
    std::istringstream vcd(read_text(folder_ / ("pins-" + serial + ".vcd")));
    std::vector<Timed> changes;
    std::map<std::string, int> pin_of;
    std::string token;
    int64_t now = 0;
    uint8_t level = 0;
    bool changed = false;
    auto flush = [&] {
        if (changed) changes.push_back({now, level});
        changed = false;
    };
    while (vcd >> token) {
        if (token == "$var") {
            std::string kind, width, id, name;
            vcd >> kind >> width >> id >> name;
            if (width == "1" && name.size() == 2 && name[0] == 'D') pin_of[id] = name[1] - '0';
        } else if (token[0] == '#') {
            flush();
            now = std::stoll(token.substr(1));
        } else if ((token[0] == '0' || token[0] == '1') && pin_of.count(token.substr(1))) {
            const int k = pin_of[token.substr(1)];
            level = static_cast<uint8_t>((level & ~(1 << k)) | ((token[0] - '0') << k));
            changed = true;
        }
    }
    flush();
    return changes;
}
