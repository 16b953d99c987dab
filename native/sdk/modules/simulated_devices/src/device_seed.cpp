#include "device_seed.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <zip.h>

namespace daq::sim {

namespace {

constexpr const char* kSeedName = "Default";

bool addEntry(zip_t* archive, const char* name, const std::string& text)
{
    // libzip frees the copy once the archive is written.
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy)
        return false;
    std::memcpy(copy, text.data(), text.size());
    zip_source_t* source = zip_source_buffer(archive, copy, text.size(), 1);
    if (!source) {
        std::free(copy);
        return false;
    }
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

bool writeArchive(const std::filesystem::path& file, const std::string& config,
                  const std::string& meta)
{
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    const bool added = addEntry(archive, "config.json", config) &&
                       addEntry(archive, "views.json", "[]") &&
                       addEntry(archive, "meta.json", meta);
    if (!added) {
        zip_discard(archive);
        return false;
    }
    return zip_close(archive) == 0;
}

} // namespace

void seedDeviceFiles(const DeviceState& device, const std::filesystem::path& configurations)
{
    const auto& spec = device.spec();
    nlohmann::ordered_json record;
    record["serialNumber"] = spec.serialNumber;
    record["values"] = nlohmann::ordered_json::object();
    const auto config = record.dump(2);

    nlohmann::ordered_json meta;
    meta["origin"]["model"] = spec.model;
    meta["origin"]["deviceName"] = spec.name;
    meta["origin"]["manufacturer"] = spec.manufacturer;
    meta["origin"]["serialNumber"] = spec.serialNumber;

    std::error_code ec;
    const auto folder = configurations / kSeedName;
    std::filesystem::create_directories(folder, ec);
    {
        std::ofstream out(configurations / (std::string(kSeedName) + ".json"), std::ios::binary);
        out << config;
        if (!out)
            std::cerr << "bench: cannot write the configuration of " << spec.serialNumber << "\n";
    }
    if (ec || !writeArchive(folder / (std::string(kSeedName) + ".qms"), config, meta.dump()))
        std::cerr << "bench: cannot write the setup archive of " << spec.serialNumber << "\n";
}

} // namespace daq::sim
