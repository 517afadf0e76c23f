#include "headboxes.h"

#include "notescorer.h"

#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>

namespace qm::omr {

bool LoadHeadBoxes(const std::string& path, std::vector<THeadBox>& heads, std::string* pError)
{
    std::ifstream file(path);
    if (!file) {
        if (pError)
            *pError = path + ": cannot be read";
        return false;
    }
    heads.clear();
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind) || kind != "head")
            continue;
        THeadBox head;
        if (!(fields >> head.left >> head.top >> head.right >> head.bottom) || head.right <= head.left
            || head.bottom <= head.top) {
            if (pError)
                *pError = path + ":" + std::to_string(number) + ": a head needs left top right bottom";
            return false;
        }
        std::string value;
        while (fields >> value) {
            const auto equals = value.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = value.substr(0, equals);
            const int number = std::atoi(value.c_str() + equals + 1);
            if (key == "staff")
                head.staff = number;
            else if (key == "pos")
                head.position = number;
            else if (key == "dur")
                head.durationLog = number;
            else if (key == "grace")
                head.grace = number != 0;
        }
        heads.push_back(head);
    }
    return true;
}

std::vector<THeadBox> MovedHeadBoxes(const std::vector<THeadBox>& heads, const TPageMove& move)
{
    const double turn = -move.skewDegrees * M_PI / 180.0;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const double midX = move.width / 2.0;
    const double midY = move.height / 2.0;
    std::vector<THeadBox> moved;
    moved.reserve(heads.size());
    for (THeadBox head : heads) {
        const double x = head.CentreX() - midX;
        const double y = head.CentreY() - midY;
        const double cx = (midX + x * c - y * s) * move.scale;
        const double cy = (midY + x * s + y * c) * move.scale;
        const double halfWidth = (head.right - head.left) * move.scale / 2;
        const double halfHeight = (head.bottom - head.top) * move.scale / 2;
        head.left = int(std::lround(cx - halfWidth));
        head.right = int(std::lround(cx + halfWidth));
        head.top = int(std::lround(cy - halfHeight));
        head.bottom = int(std::lround(cy + halfHeight));
        moved.push_back(head);
    }
    return moved;
}

std::vector<TRecognisedHead> CollectRecognisedHeads(const CScore& score)
{
    std::vector<TRecognisedHead> heads;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        ForEachMeasure(*score.GetPart(p)->GetSystemManager(), [&heads](const CMeasure& measure, int, int) {
            std::vector<std::pair<CNoteChunk*, int>> notes;
            measure.CollectNotes(notes);
            for (const auto& note : notes) {
                const TRecogRect& recog = note.first->GetRecogRect();
                if (!recog.IsSet())
                    continue;
                const CVerticalEventChunk* pEvent = note.first->GetVerticalEvent();
                heads.push_back({ int(recog.m_rect.left), int(recog.m_rect.top), int(recog.m_rect.right),
                    int(recog.m_rect.bottom), pEvent && pEvent->IsGrace() });
            }
        });
    }
    return heads;
}

THeadBoxScore ScoreHeadBoxes(
    const std::vector<THeadBox>& truth, const std::vector<TRecognisedHead>& recognised)
{
    // (distance, truth, recognised) of every pair close enough, nearest first.
    std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const THeadBox& head = truth[t];
        const double width = head.right - head.left;
        const double height = head.bottom - head.top;
        for (std::size_t r = 0; r < recognised.size(); ++r) {
            const TRecognisedHead& found = recognised[r];
            const double dx = (found.left + found.right) / 2.0 - head.CentreX();
            const double dy = (found.top + found.bottom) / 2.0 - head.CentreY();
            if (std::fabs(dx) <= 0.75 * width && std::fabs(dy) <= height)
                pairs.emplace_back(std::hypot(dx, dy), t, r);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    std::vector<int> pairOfTruth(truth.size(), -1);
    std::vector<bool> paired(recognised.size(), false);
    for (const auto& [distance, t, r] : pairs) {
        if (pairOfTruth[t] >= 0 || paired[r])
            continue;
        pairOfTruth[t] = int(r);
        paired[r] = true;
    }
    THeadBoxScore score;
    for (std::size_t t = 0; t < truth.size(); ++t) {
        const THeadBox& head = truth[t];
        if (head.grace)
            continue;
        ++score.truth;
        if (pairOfTruth[t] < 0) {
            score.missed.push_back(head);
            continue;
        }
        ++score.found;
        const TRecognisedHead& found = recognised[std::size_t(pairOfTruth[t])];
        if (std::fabs((found.top + found.bottom) / 2.0 - head.CentreY()) >= (head.bottom - head.top) / 4.0) {
            ++score.shifted;
            score.shifts.push_back(head);
        }
    }
    for (std::size_t r = 0; r < recognised.size(); ++r) {
        if (!paired[r] && !recognised[r].grace) {
            ++score.extra;
            score.extras.push_back(recognised[r]);
        }
    }
    return score;
}

} // namespace qm::omr
