// What the view uses of three.js, gathered into one global, CorvaneThree, by bundle.sh: the core
// classes named here, the orbit controls and the renderer of HTML labels. Only what is named
// here ends up in the bundle; a class the view starts to use is added to this list.
export {
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Color,
  DoubleSide,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  Points,
  PointsMaterial,
  Scene,
  ShaderMaterial,
  Spherical,
  Vector3,
  WebGLRenderer,
  WebGLRenderTarget,
} from 'three';
export { OrbitControls } from 'three/addons/controls/OrbitControls.js';
export { CSS2DObject, CSS2DRenderer } from 'three/addons/renderers/CSS2DRenderer.js';
