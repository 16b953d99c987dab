#include "views_record_salvage.h"

#include <string>
#include <utility>

namespace shell::detail {

namespace {

using common::Json;

// Builds each element of the record's "controlLayouts" as its own value and
// passes over the rest; the record's object is level 1, its views level 3.
class Salvage final : public nlohmann::json_sax<Json>
{
public:
    explicit Salvage(int maxNesting) : m_maxNesting(maxNesting) {}

    SalvagedViewsRecord take() { return std::move(m_record); }

    bool null() override { return scalar(Json(nullptr)); }
    bool boolean(bool value) override { return scalar(Json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override
    {
        return scalar(Json(value));
    }
    bool string(string_t& value) override { return scalar(Json(std::move(value))); }
    bool binary(binary_t& value) override { return scalar(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override
    {
        if (m_depth == 1)
            m_recordKey = key;
        else
            m_key = key;
        return true;
    }
    // A cut or broken text ends the pass; what was whole before it stays.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool building() const { return m_inViews && m_depth >= 3 && !m_tooDeep; }

    // The value's place in the view being built.
    Json* place(Json value)
    {
        if (m_open.empty()) {
            m_view = std::move(value);
            return &*m_view;
        }
        Json& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool scalar(Json value)
    {
        if (m_depth == 1) {
            if (m_recordKey == "currentPage")
                m_record.currentPage = std::move(value);
            else if (m_recordKey == "name")
                m_record.name = std::move(value);
            return true;
        }
        if (m_inViews && m_depth == 2)
            m_record.views.push_back(std::move(value));
        else if (building())
            place(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        ++m_depth;
        if (m_depth == 1)
            return container.is_object();
        if (m_depth == 2) {
            m_inViews = m_recordKey == "controlLayouts" && container.is_array() && !m_viewsRead;
            return true;
        }
        if (!m_inViews)
            return true;
        if (m_depth == 3) {
            m_tooDeep = false;
            m_view.reset();
            m_open.clear();
        }
        if (m_tooDeep)
            return true;
        if (m_depth > m_maxNesting) {
            m_tooDeep = true;
            m_open.clear();
            m_view.reset();
            return true;
        }
        m_open.push_back(place(std::move(container)));
        return true;
    }

    bool close()
    {
        if (building())
            m_open.pop_back();
        if (m_inViews && m_depth == 3) {
            m_record.views.push_back(m_tooDeep || !m_view ? Json() : std::move(*m_view));
            m_view.reset();
            m_tooDeep = false;
        } else if (m_inViews && m_depth == 2) {
            m_inViews = false;
            m_viewsRead = true;
        }
        --m_depth;
        return true;
    }

    const int m_maxNesting;
    SalvagedViewsRecord m_record;
    int m_depth = 0;
    std::string m_recordKey;
    std::string m_key;
    bool m_inViews = false;
    bool m_viewsRead = false;
    bool m_tooDeep = false;
    std::optional<Json> m_view;
    std::vector<Json*> m_open;
};

} // namespace

SalvagedViewsRecord salvageViewsRecord(std::string_view text, int maxNesting)
{
    Salvage salvage(maxNesting);
    Json::sax_parse(text.begin(), text.end(), &salvage);
    return salvage.take();
}

} // namespace shell::detail
