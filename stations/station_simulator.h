#pragma once
// Every server of the plan, started together.

#include "http_station.h"
#include "media_library.h"
#include "mmst_station.h"
#include "rtsp_station.h"
#include "station_plan.h"

#include <memory>
#include <vector>

class StationSimulator {
public:
    StationSimulator(const StationPlan &plan, const MediaLibrary &media);
    ~StationSimulator();

    // Binds every server; false with the first reason when one cannot listen.
    bool listen(QString *error);

private:
    const StationPlan &m_plan;
    const MediaLibrary &m_media;
    std::vector<std::unique_ptr<HttpStation>> m_http;
    std::vector<std::unique_ptr<MmstStation>> m_mmst;
    std::vector<std::unique_ptr<RtspStation>> m_rtsp;
};
