/*
 * Launches and flies the gun's bullets from a pool of 64 held by each weapon. Fire spends one
 * round and calls Launch for each barrel or volley round. Launch takes the first dead pool slot,
 * rolls whether the bullet hits, and aims it either at the target's aim point or at a scattered
 * miss point. Each frame AdvanceBullets runs Update on the live bullets below highestInUse and
 * then shrinks that bound. Update homes a hitting bullet until Strike, or flies a missing one
 * straight until it lands.
 */
#include "battle/KineticWeapon.h"

#include <cmath>

#include "battle/BattleUnit.h"
#include "battle/Projectiles.h"
#include "battle/TargetSelector.h"
#include "battle/WeaponEvents.h"
#include "engine/ErrorReporting.h"
#include "engine/MathHelpers.h"
#include "engine/Random.h"
#include "simdata/ModuleType.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// A homing bullet strikes once it would come this close (squared) within its step.
constexpr float kStrikeDistSq = 144.0f;

float DistSq(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  return dx * dx + dy * dy;
}
}  // namespace

// ------------------------------------------------------------------ SIM_Bullet

void SIM_Bullet::AimAtMissPoint() {
  float ax = x, ay = y;
  if (target) AimPointOf(target, hitPart, &ax, &ay);
  // The miss point lies up to a tenth of the launch-to-aim distance from the aim point, in a
  // random direction: at 400 units away the spread is up to 40. Without a target, the aim point is
  // the bullet's own position.
  const float spread = RandomFloat() * 0.1f * Distance(launchX, launchY, ax, ay);
  const float angle = RandomFloat() * 360.0f * kDegToRad;
  const float mx = ax + std::sin(angle) * spread;
  // Heading 0 points to negative y, so a point at angle a lies at (+sin, -cos). Update moves
  // bullets with the same convention.
  const float my = ay - std::cos(angle) * spread;
  heading = HeadingDegrees(launchX, launchY, mx, my);
  dirSin = std::sin(heading * kDegToRad);
  dirCos = std::cos(heading * kDegToRad);
  // Caching the direction keeps a missing bullet on one straight line, and flightLength is the
  // distance at which it lands.
  flightLength = Distance(launchX, launchY, mx, my);
}

void SIM_Bullet::Strike() {
  alive = false;
  const float dmg = weapon->damage;
  WeaponImpact(IMPACT_BULLET_STRUCK, weapon->warhead, dmg, x, y);
  // The impact effect is shown even when the target has left the fight, but the damage, the
  // landing event and the splash are then skipped.
  if (IsOutOfBattle(target)) return;
  weapon->DealDamage(target, hitPart, dmg);
  DamageLanded(target, x, y);
  weapon->SplashDamage(target, dmg, target->x, target->y);
}

void SIM_Bullet::Update(float frameStep) {
  // A delayed volley round waits here. When its delay runs out, it takes the muzzle position of
  // that moment, aims afresh and starts flying in the same frame.
  if (launchDelay > 0.0f) {
    launchDelay -= frameStep;
    if (launchDelay > 0.0f) return;
    weapon->MuzzlePosition(barrel, &launchX, &launchY);
    x = launchX;
    y = launchY;
    AimAtMissPoint();
    WeaponFlash(launchX, launchY, heading);
  }
  const float bubble = ShieldBubbleRadius(target);
  if (!hit) {
    // A miss lands once it has flown past its miss point and splashes there with no direct target.
    // One that enters the target's shield bubble first just vanishes.
    if (travelled > flightLength) {
      alive = false;
      WeaponImpact(IMPACT_BULLET_LANDED, weapon->warhead, weapon->damage, x, y);
      weapon->SplashDamage(nullptr, weapon->damage, x, y);
      return;
    }
    if (bubble > 0.0f && DistSq(x, y, target->x, target->y) < bubble * bubble) {
      alive = false;
      return;
    }
  }
  const float step = speed * frameStep;
  travelled += step;
  if (!hit) {
    x += dirSin * step;
    y -= dirCos * step;
  } else {
    float ax = x, ay = y;
    if (target) AimPointOf(target, hitPart, &ax, &ay);
    const float d2 = DistSq(x, y, ax, ay);
    // A hitting bullet re-aims every frame at the aim point, so it follows a moving target. At
    // zero distance the old heading stands.
    if (d2 > 0.0f) SetHeading(HeadingDegrees(x, y, ax, ay));
    const float px = x, py = y;
    x += std::sin(heading * kDegToRad) * step;
    y -= std::cos(heading * kDegToRad) * step;
    if (bubble <= 0.0f) {
      // With no shield, d2 is the squared distance before the move. At 20 units (400), a step of
      // 17 (289) leaves 111, below 144, so the bullet strikes. A step of 16 leaves exactly 144,
      // and it flies on.
      if (d2 - step * step < kStrikeDistSq) {
        Strike();
        return;
      }
    } else if (DistSq(x, y, target->x, target->y) < bubble * bubble) {
      Vec2f entry;
      // The shield effect goes where this frame's path crossed the bubble, or at the new position
      // when no crossing is found.
      if (RayCircleIntersection(&entry, bubble, target->x, target->y, px, py, x, y))
        ShieldImpact(target, weapon->soundVolume, entry.x, entry.y);
      else
        ShieldImpact(target, weapon->soundVolume, x, y);
      Strike();
      return;
    }
  }
  if (IsOutsideMap(x, y)) alive = false;
}

// -------------------------------------------------- SIM_KineticWeaponComponent

SIM_KineticWeaponComponent::SIM_KineticWeaponComponent(SIM_BattleUnit* owner, SIM_ModuleType* type, float sx,
                                                       float sy)
    : SIM_AmmoUsingComponent(owner, type, sx, sy) {
  bulletSpeed = DataFloat("speed");
  bulletWidth = DataFloat("width");
  bulletHeight = DataFloat("height");
  colourId = std::atoi(DataText("colorid").c_str());
  // Colour ids outside 0..3 fall back to 0.
  if (colourId < 0 || colourId > 3) colourId = 0;
  invisibleBullets = std::atoi(DataText("invisible_bullets").c_str()) != 0;
  volleySize = std::atoi(DataText("volley_size").c_str());
  volleyGap = DataFloat("volley_gap");
  // Every pool bullet points back at this weapon for its damage, warhead and muzzle position.
  for (SIM_Bullet& b : bullets) b.weapon = this;
  RegisterKineticWeapon(this);
}

SIM_KineticWeaponComponent::~SIM_KineticWeaponComponent() { UnregisterKineticWeapon(this); }

int SIM_KineticWeaponComponent::Fire() {
  // With no round left, nothing launches and no shot is reported. One Fire spends one round
  // however many bullets leave.
  if (ammunition <= 0) return 0;
  const int shots = SIM_TargetedComponent::Fire();
  SpendAmmo();
  // Sequential fire launches one bullet from firedBarrel. Otherwise each barrel launches one, and
  // only barrel 0's may hit and make the sound. Volley round v then leaves from barrel (v-1) mod
  // barrelCount after v gaps: with volleySize 3, two barrels and a 50 ms gap, barrels 0, 1, 0 fire
  // at 50, 100 and 150 ms.
  if (sequentialFire) {
    Launch(firedBarrel, 0.0f, true, true);
  } else {
    for (int b = 0; b < barrelCount; ++b) Launch(b, 0.0f, b == 0, b == 0);
  }
  // Extra rounds of the volley leave later; they never hit and make no sound.
  for (int v = 1; v <= volleySize; ++v)
    Launch((v - 1) % barrelCount, volleyGap * static_cast<float>(v), false, false);
  // The base Fire's shot count, not the number of bullets launched.
  return shots;
}

bool SIM_KineticWeaponComponent::Launch(int barrel, float delay, bool mayHit, bool withSound) {
  SIM_BattleUnit* t = CurrentTarget();
  ZT_ASSERT(t != nullptr);
  if (!t) return false;
  // The pool never grows, so 64 bullets in flight at once is the ceiling.
  int slot = -1;
  for (int i = 0; i < kPoolSize; ++i) {
    if (!bullets[static_cast<size_t>(i)].alive) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    ZT_WARNING("not enough bullets");
    return false;
  }
  SIM_Bullet& b = bullets[static_cast<size_t>(slot)];
  b.launchDelay = delay;
  b.barrel = barrel;
  b.target = t;
  b.hitPart = hitPart;
  b.speed = bulletSpeed;
  b.travelled = 0.0f;
  b.fadeStart = maxRange;
  // The bullet fades between the weapon's maximum range and 64 units beyond it.
  b.fadeEnd = maxRange + 64.0f;
  b.alive = true;
  MuzzlePosition(barrel, &b.launchX, &b.launchY);
  b.x = b.launchX;
  b.y = b.launchY;
  // The roll is made for every bullet, so the draws do not depend on the barrels.
  b.hit = RandomFloat() < HitChance(t) && mayHit;
  // A hitting bullet starts aimed at the aim point and, as it homes, never checks flightLength. A
  // missing one gets a scattered point.
  if (b.hit) {
    float ax = 0.0f, ay = 0.0f;
    AimPointOf(t, hitPart, &ax, &ay);
    b.SetHeading(HeadingDegrees(b.x, b.y, ax, ay));
    b.flightLength = Distance(b.x, b.y, ax, ay);
  } else {
    b.AimAtMissPoint();
  }
  // A highestInUse of 0 means no bullet was in flight, so the weapon reports its first launch
  // since then. The bound then grows to cover this slot.
  if (highestInUse == 0) KineticWeaponLaunched(this);
  if (slot + 1 > highestInUse) highestInUse = slot + 1;
  // A delayed round flashes in Update when it actually leaves the barrel.
  if (delay <= 0.0f) WeaponFlash(b.launchX, b.launchY, b.heading);
  if (withSound && playSound && moduleType) WeaponSound(moduleType->NextSound(), soundVolume, b.x, b.y);
  return true;
}

void SIM_KineticWeaponComponent::AdvanceBullets(float frameStep) {
  // Only slots below highestInUse are visited. Afterwards the bound is one past the last live
  // bullet: with live bullets at 0 and 5, and 5 landing, it becomes 1.
  int highest = 0;
  for (int i = 0; i < highestInUse; ++i) {
    SIM_Bullet& b = bullets[static_cast<size_t>(i)];
    if (!b.alive) continue;
    b.Update(frameStep);
    if (b.alive) highest = i + 1;
  }
  highestInUse = highest;
}

// Counts over the whole pool, not just below highestInUse.
int SIM_KineticWeaponComponent::BulletsInFlight() const {
  int n = 0;
  for (const SIM_Bullet& b : bullets) n += b.alive ? 1 : 0;
  return n;
}
