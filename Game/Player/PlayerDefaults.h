// What the hero does where its template lacks a parameter, by PlayerDef's keys; every aspect of
// Player reads its fallbacks here.
#pragma once

struct PlayerDefaults {
    float maxHealth = 100.0f;
    float startSneakWalk = 0.2f;
    float endSneakWalk = 0.3f;
    float startWalkRun = 0.5f;
    float endWalkRun = 0.9f;
    float strafeSpeed = 10000.0f;
    float rotationSpeed = 1000.0f;
    float unlockAngle = 45.0f;
    float aimStateRotationSpeed = 400.0f;
    float meleeAutoTargetDist = 2.0f;
    int footStepSet = 0;
    int readyAnim = 0;
    int sneakAnim = 0;
    int walkAnim = 0;
    int runAnim = 0;
    float timeToFirstIdle = 5.0f;
    float timeToNextIdle = 30.0f;
    float firstIdleTimeDeviation = 1.0f;
    float nextIdleTimeDeviation = 10.0f;
    float jumpVerVel = 12000.0f;
    float jumpHorVel = 10000.0f;
    float jumphorAccel = 100000.0f;
    float fallDamping = 0.8f;
    float minFallDamageSpeed = 17000.0f;
    float maxFallDamageSpeed = 35000.0f;
    float minLandingYSpeed = 7000.0f;
    int jumpAnim = 0;
    int fallAnim = 0;
    int jumpLanding = 0;
    int collider = -1;
    float stepHeight = 600.0f;
    int inventoryGUI = -1;
    int inventoryCell = -1;
    float interactionDist = 5.0f;
    float pushDist = 500.0f;
    float hangHeightOffset = 1230.0f;
    float hangDistance = 280.0f;
    float lookAtOffset = 0.0f;
    float specialAttackTimer = 0.25f;
    float specialAttackTapMaxAngle = 90.0f;
    float maxPurity = 100.0f;
    int ubPitchChannel = -1;
    float ubPitchLimit = 20.0f;
    float pitchTime = 0.2f;
    float initialMana = 0.0f;
    float maxMana = 0.0f;
    int defaultSpell = -1;
    int team = -1;
    // Speech, face and conversations.
    float jawAngle = 10.0f;
    int listenAnim = 0;
    float maxEyebrowAngle = 0.1f;
    float maxEyelidAngle = 0.06f;
    float blinkInterval = 5.0f;
    float conversationRadius = 2.0f;
    float verticalThreshold = 0.5f;
    float conversationAngle = 45.0f;
    float conversationRotationSpeed = 100.0f;
};
inline constexpr PlayerDefaults kPlayerDefault{};
