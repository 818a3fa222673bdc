// The map screen, opened from the select screen: the world map in four quarters, a path piece and
// a star for every region reached so far, and an indicator that glides to the selected region,
// whose name and description are shown over the map. The directions move between the regions
// reached; select closes it.
#pragma once

#include "Game/GUI/GUI.h"

class MapGUI : public GUI {
public:
    using Def = MapGUIDef;
    // The share of the remaining distance the indicator covers a second, and the step below which
    // it stops.
    static constexpr float kIndicatorRate = 5.0f;
    static constexpr float kIndicatorStop = 0.1f;

    explicit MapGUI(int templateId);
    ~MapGUI() override = default;

    bool ProcessInput(int command) override;
    bool Setup() override;
    int Update() override;
    bool DrawBeforeChildren() override;

    void ChangeRegion(int region);
    int GetCurrentRegion() const { return m_iCurrentRegion; }
    int GetRegionsReached() const { return m_iReached; }
    bool IsIndicatorMoving() const { return m_fIndicatorMoving != 0; }
    const VECTOR2D& GetIndicatorPos() const { return m_vIndicatorPos; }
    const VECTOR2D& GetMapScale() const { return m_vMapScale; }
    // Where the indicator rests on region `region`.
    VECTOR2D IndicatorTarget(int region) const;

private:
    // The first and last child showing region `region`, -1 for none.
    void RegionChildren(int region, int* first, int* last) const;

    VECTOR2D m_vMapScale{1.0f, 1.0f};
    VECTOR2D m_vIndicatorPos{0.0f, 0.0f};
    int m_iCurrentRegion = 0;
    int m_fIndicatorMoving = 0;
    int m_iReached = 0;
    // Controls made for each region: 0, 1 or 2, as parameters 27 and 28 are set.
    int m_iChildrenPerRegion = 0;
};
