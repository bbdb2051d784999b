// The aim frame computed the way each peer library would naturally compute it, from its own
// vector types: Eigen and GLM by cross products and normalisation, and GLM once more through
// glm::lookAt. Each keeps the module's rules (no frame below kMinimumAimDistance or for a
// non-finite distance, +x as reference within 0.001 of the y axis) so that all give one frame.
#pragma once

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "geometry/vector_math.h"

struct EigenAimFrame {
  bool valid;
  Eigen::Matrix3d rotation;  ///< columns x, y, d, as in the module's frame
};

inline EigenAimFrame ComputeAimFrameWithEigen(const Eigen::Vector3d& selfPos, const Eigen::Vector3d& targetPos) {
  const Eigen::Vector3d delta = targetPos - selfPos;
  const double distance = delta.norm();
  if (!geometry::IsAimDistance(distance)) {
    return EigenAimFrame{false, Eigen::Matrix3d::Zero()};
  }
  const Eigen::Vector3d d = delta / distance;
  const bool nearYAxis = !(std::abs(d.x()) > 0.001 || std::abs(d.z()) > 0.001);
  const Eigen::Vector3d reference = nearYAxis ? Eigen::Vector3d::UnitX() : Eigen::Vector3d::UnitY();
  const Eigen::Vector3d x = reference.cross(d).normalized();
  const Eigen::Vector3d y = d.cross(x);
  EigenAimFrame frame{true, {}};
  frame.rotation.col(0) = x;
  frame.rotation.col(1) = y;
  frame.rotation.col(2) = d;
  return frame;
}

/// The reference axis the module chooses for a unit direction d: +x within 0.001 of the y axis.
inline glm::dvec3 GlmReferenceAxis(const glm::dvec3& d) {
  const bool nearYAxis = !(std::abs(d.x) > 0.001 || std::abs(d.z) > 0.001);
  return nearYAxis ? glm::dvec3(1.0, 0.0, 0.0) : glm::dvec3(0.0, 1.0, 0.0);
}

struct GlmAimFrame {
  bool valid;
  glm::dmat3 rotation;  ///< columns x, y, d (GLM matrices are indexed by column)
};

inline GlmAimFrame ComputeAimFrameWithGlm(const glm::dvec3& selfPos, const glm::dvec3& targetPos) {
  const glm::dvec3 delta = targetPos - selfPos;
  const double distance = glm::length(delta);
  if (!geometry::IsAimDistance(distance)) {
    return GlmAimFrame{false, glm::dmat3(0.0)};
  }
  const glm::dvec3 d = delta / distance;
  const glm::dvec3 x = glm::normalize(glm::cross(GlmReferenceAxis(d), d));
  const glm::dvec3 y = glm::cross(d, x);
  return GlmAimFrame{true, glm::dmat3(x, y, d)};
}

/// The frame from glm::lookAt(self, target, reference). Its view matrix has the rows s, u and -f,
/// with f the direction, s = normalize(cross(f, up)) = -x and u = cross(s, f) = y; so the frame's
/// columns are -s, u and f.
inline GlmAimFrame ComputeAimFrameWithGlmLookAt(const glm::dvec3& selfPos, const glm::dvec3& targetPos) {
  const glm::dvec3 delta = targetPos - selfPos;
  const double distance = glm::length(delta);
  if (!geometry::IsAimDistance(distance)) {
    return GlmAimFrame{false, glm::dmat3(0.0)};
  }
  // The reference is chosen from the normalised direction, as the module does.
  const glm::dmat4 view = glm::lookAt(selfPos, targetPos, GlmReferenceAxis(delta / distance));
  const glm::dmat3 basis = glm::transpose(glm::dmat3(view));  // columns s, u, -f
  return GlmAimFrame{true, glm::dmat3(-basis[0], basis[1], -basis[2])};
}
