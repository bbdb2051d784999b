// The 3-D view of one flight, as corvane-sim --html writes it: bodies, vessels and pulses with
// their labels and tracks, each vessel's +z axis (its aim) as an arrow, optionally the line to
// what it aims at; a timeline with play, pause, speed and the flight's events; a choice of the
// object to centre on; orbit and zoom. The view's state lives in the address's fragment.
//
// Positions stay in double precision (the flight's JSON numbers as JavaScript numbers); what
// reaches the GPU is each position minus the centre object's, so that detail near the centre
// survives at any distance from the origin (1e6 m to 1e13 m and beyond).
//
// The page reports on itself, for a person and for the tests alike: <html data-view-state> is
// "loading", then "ready", "no-webgl" or "failed"; guard.js counts errors in data-view-errors;
// data-view-lit-pixels counts the canvas's pixels that are not background; #view-summary holds
// what was drawn at load as JSON (the objects, and their positions at sampled steps), and
// #view-state the current step, centre and camera after every change.
(function () {
  'use strict';

  const THREE = window.CorvaneThree;
  const guard = window.corvaneView;
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);

  const LABEL_LIMIT = 200;      // more objects than this: only bodies, scenario vessels, focus and centre
  const MARK_LIMIT = 2000;      // event marks on the timeline
  const SAMPLE_COUNT = 8;       // evenly spaced steps in the summary, besides first, last and events
  const ARROW_FRACTION = 0.08;  // an arrow's length, of the camera's distance from the centre
  const BACKGROUND = 0x0b0e17;
  const PALETTE = [0x4e9af1, 0xff7b5c, 0x5cd68a, 0xc08cff, 0xffb347, 0x39d0d8, 0xf78fd0, 0xd6d65c];
  const BODY_COLOUR = 0x9aa6b8;
  const SUN_COLOUR = 0xffcc33;
  const PULSE_COLOUR = 0xff5c8a;

  // ---- Text ----

  // A name as a label shows it: every control character written out as \xNN (or \u{...}), so
  // that a name cannot break a line or hide text; everything else as it is. Labels are set as
  // text (textContent), never as markup.
  function visibleText(text) {
    // eslint-disable-next-line no-control-regex -- control characters are what it looks for
    return String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, (c) => {
      const code = c.charCodeAt(0);
      return code < 0x100 ? '\\x' + code.toString(16).toUpperCase().padStart(2, '0') : '\\u{' + code.toString(16) + '}';
    });
  }

  // A name inside a longer text (an option, the readout, a tooltip): isolated, so that
  // right-to-left text or a direction override in it cannot reorder the text around it.
  function isolated(text) {
    return '\u2068' + text + '\u2069';
  }

  function number(value) {
    if (Math.abs(value) >= 1e6 || (value !== 0 && Math.abs(value) < 1e-3)) {
      return value.toExponential(3);
    }
    return String(Math.round(value * 1000) / 1000);
  }

  function metres(value) {
    const units = [[1e12, 'Tm'], [1e9, 'Gm'], [1e6, 'Mm'], [1e3, 'km']];
    for (const [size, unit] of units) {
      if (Math.abs(value) >= size) {
        return (value / size).toPrecision(3) + ' ' + unit;
      }
    }
    return value.toPrecision(3) + ' m';
  }

  // ---- The flight's data ----

  // Reads the JSON corvane-sim wrote. Each frame is one kept step:
  //   [step, time, focus id (-1: none), object count, then per object in id order its global
  //    position x, y, z (m) and, for a vessel, its +z axis x, y, z]
  // An object exists from the first frame whose count includes its id.
  function readFlight(data) {
    if (!data || data.format !== 1 || !Array.isArray(data.objects) || !Array.isArray(data.frames)) {
      throw new Error('the flight data is not in format 1');
    }
    const objects = data.objects.map((object, index) => {
      if (object.id !== index) {
        throw new Error('object ' + index + ' has id ' + object.id);
      }
      const body = object.class === 'body';
      return {
        id: object.id,
        name: String(object.name),
        label: visibleText(object.name),
        className: String(object.class),
        body: body,
        pulse: !body && object.inFlight === true,
        made: object.made,
        offset: 0,
        firstFrame: -1,
        colour: 0,
      };
    });
    let offset = 0;
    let vesselIndex = 0;
    for (const object of objects) {
      object.offset = offset;
      offset += object.body ? 3 : 6;
      if (object.body) {
        object.colour = object.name === 'Sun' ? SUN_COLOUR : BODY_COLOUR;
      } else {
        object.colour = object.pulse ? PULSE_COLOUR : PALETTE[vesselIndex++ % PALETTE.length];
      }
    }
    const frames = data.frames.map((row, index) => {
      const count = row[3];
      const size = count > 0 ? objects[count - 1].offset + (objects[count - 1].body ? 3 : 6) : 0;
      if (!(count >= 0 && count <= objects.length) || row.length !== 4 + size) {
        throw new Error('frame ' + index + ' (step ' + row[0] + ') does not hold its ' + count + ' objects');
      }
      for (let id = 0; id < count; ++id) {
        if (objects[id].firstFrame < 0) {
          objects[id].firstFrame = index;
        }
      }
      return { step: row[0], time: row[1], focus: row[2], count: count, values: Float64Array.from(row.slice(4)) };
    });
    if (frames.length === 0) {
      throw new Error('the flight data holds no step');
    }
    const frameOfStep = new Map(frames.map((frame, index) => [frame.step, index]));
    const events = (data.events || []).filter((event) => frameOfStep.has(event.step));
    return {
      title: String(data.title || 'corvane-sim'),
      stepLength: data.stepLength,
      stepsFlown: data.stepsFlown,
      stepsRecorded: data.stepsRecorded,
      thinned: Boolean(data.thinned),
      budgetBytes: data.budgetBytes,
      sizeBytes: data.sizeBytes,
      objects: objects,
      frames: frames,
      frameOfStep: frameOfStep,
      events: events,
    };
  }

  // The global position (m) of an object at a frame, or null where it does not exist yet.
  function positionAt(flight, frameIndex, id) {
    const frame = flight.frames[frameIndex];
    if (id < 0 || id >= frame.count) {
      return null;
    }
    const at = flight.objects[id].offset;
    return [frame.values[at], frame.values[at + 1], frame.values[at + 2]];
  }

  // The direction of a vessel's +z axis (global, unit) at a frame; null for a body or before it exists.
  function axisAt(flight, frameIndex, id) {
    const frame = flight.frames[frameIndex];
    if (id < 0 || id >= frame.count || flight.objects[id].body) {
      return null;
    }
    const at = flight.objects[id].offset + 3;
    return [frame.values[at], frame.values[at + 1], frame.values[at + 2]];
  }

  // The last frame whose time is at most time.
  function frameAtTime(flight, time) {
    let low = 0;
    let high = flight.frames.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (flight.frames[middle].time <= time) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // The frame of the last kept step at or before step.
  function frameAtStep(flight, step) {
    let low = 0;
    let high = flight.frames.length - 1;
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (flight.frames[middle].step <= step) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return low;
  }

  // ---- Failing readably ----

  function showMessage(text, state) {
    const box = byId('view-message');
    box.textContent = text;
    box.hidden = false;
    root.setAttribute('data-view-state', state);
  }

  // ---- The view ----

  function View(flight) {
    this.flight = flight;
    this.frame = flight.frames.length - 1;
    this.centre = { follow: true, id: -1 };  // follow: the focus vessel of the current frame
    this.playing = false;
    this.playTime = 0;
    this.speed = 1;
    this.targetLines = false;
    this.litPixels = -1;
    this.drawnCentre = null;  // the centre's global position the buffers were last filled for
    this.needsDraw = true;
    this.lastFragment = '';
  }

  // The id of the object the view is centred on at the current frame: the chosen one, or the
  // focus vessel (the first object if there is none).
  View.prototype.centreId = function () {
    if (!this.centre.follow) {
      return this.centre.id;
    }
    const focus = this.flight.frames[this.frame].focus;
    return focus >= 0 ? focus : 0;
  };

  View.prototype.centrePosition = function () {
    return positionAt(this.flight, this.frame, this.centreId()) || [0, 0, 0];
  };

  // Scene coordinates of a global position: relative to the centre, in double precision, and
  // mirrored in z, so that seen from +y the picture has x to the right and z up, as the SVG's
  // default plane, and keeps the simulator's handedness.
  function toScene(position, centre, out, at) {
    out[at] = position[0] - centre[0];
    out[at + 1] = position[1] - centre[1];
    out[at + 2] = -(position[2] - centre[2]);
  }

  View.prototype.build = function () {
    const flight = this.flight;
    const container = byId('view-scene');
    const width = window.innerWidth || 800;
    const height = window.innerHeight || 600;

    // Throws where WebGL is missing or turned off; the caller shows why.
    this.renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    this.renderer.setSize(width, height);
    this.renderer.setClearColor(BACKGROUND, 1);
    container.appendChild(this.renderer.domElement);
    this.labelRenderer = new THREE.CSS2DRenderer();
    this.labelRenderer.setSize(width, height);
    const overlay = this.labelRenderer.domElement;
    overlay.style.position = 'absolute';
    overlay.style.top = '0';
    overlay.style.left = '0';
    container.appendChild(overlay);

    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(45, width / height, 1, 1e7);
    this.controls = new THREE.OrbitControls(this.camera, overlay);
    this.controls.enableDamping = false;
    this.controls.minDistance = 1;
    this.controls.maxDistance = 1e16;
    this.controls.zoomSpeed = 1.5;
    this.controls.addEventListener('change', () => {
      this.needsDraw = true;
    });

    // Markers: one set of points per kind, of constant size on screen.
    const shapes = { body: makeSprite('circle'), vessel: makeSprite('square'), pulse: makeSprite('diamond') };
    this.markers = {};
    for (const kind of ['body', 'vessel', 'pulse']) {
      const members = flight.objects.filter((object) => kindOf(object) === kind);
      const geometry = new THREE.BufferGeometry();
      geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(members.length * 3), 3));
      const colours = new Float32Array(members.length * 3);
      members.forEach((object, index) => new THREE.Color(object.colour).toArray(colours, index * 3));
      geometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
      const material = new THREE.PointsMaterial({
        size: kind === 'body' ? 13 : 10, sizeAttenuation: false, vertexColors: true, map: shapes[kind],
        alphaTest: 0.5, transparent: false,
      });
      const points = new THREE.Points(geometry, material);
      points.frustumCulled = false;
      this.scene.add(points);
      this.markers[kind] = { points: points, members: members };
    }

    // Tracks: every object's path from its first step to the current one, one set of line segments.
    let segments = 0;
    for (const object of flight.objects) {
      segments += Math.max(0, flight.frames.length - 1 - object.firstFrame);
    }
    this.tracks = makeSegments(segments, true, 0.85);
    this.scene.add(this.tracks);
    const vessels = flight.objects.filter((object) => !object.body).length;
    this.arrows = makeSegments(vessels * 3, true, 1);
    this.scene.add(this.arrows);
    this.targets = makeSegments(vessels, false, 0.6, 0xbfc7d5);
    this.scene.add(this.targets);

    // Labels, as text: of every object; in a crowded flight of the first LABEL_LIMIT bodies and
    // scenario vessels, and of any other object while it is the focus or the centre (see draw).
    this.labels = [];
    this.crowded = flight.objects.length > LABEL_LIMIT;
    for (const object of flight.objects) {
      if (!this.crowded || (!object.pulse && this.labels.length < LABEL_LIMIT)) {
        this.labels.push(this.makeLabel(object));
      }
    }
    this.labelled = new Map(this.labels.map((label) => [label.object.id, label]));
  };

  function kindOf(object) {
    return object.body ? 'body' : object.pulse ? 'pulse' : 'vessel';
  }

  function makeSprite(shape) {
    const size = 64;
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = size;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.beginPath();
    if (shape === 'circle') {
      context.arc(size / 2, size / 2, size / 2 - 2, 0, 2 * Math.PI);
    } else if (shape === 'square') {
      context.rect(8, 8, size - 16, size - 16);
    } else {
      context.moveTo(size / 2, 2);
      context.lineTo(size - 2, size / 2);
      context.lineTo(size / 2, size - 2);
      context.lineTo(2, size / 2);
      context.closePath();
    }
    context.fill();
    return new THREE.CanvasTexture(canvas);
  }

  function makeSegments(count, coloured, opacity, colour) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(Math.max(1, count) * 6), 3));
    if (coloured) {
      geometry.setAttribute('color', new THREE.BufferAttribute(new Float32Array(Math.max(1, count) * 6), 3));
    }
    geometry.setDrawRange(0, 0);
    const material = new THREE.LineBasicMaterial({
      vertexColors: coloured, color: coloured ? 0xffffff : colour, transparent: opacity < 1, opacity: opacity,
    });
    const lines = new THREE.LineSegments(geometry, material);
    lines.frustumCulled = false;
    return lines;
  }

  View.prototype.makeLabel = function (object) {
    const element = document.createElement('div');
    element.className = 'label';
    element.textContent = object.label;
    const label = new THREE.CSS2DObject(element);
    // Bodies' names above right of their marker, vessels' below right: a vessel beside its
    // planet keeps a readable name.
    if (object.body) {
      label.center.set(-0.08, 1.1);
    } else {
      label.center.set(-0.08, -0.1);
    }
    label.object = object;
    this.scene.add(label);
    return label;
  };

  // Fills every buffer for the current frame, centre and camera, and draws.
  View.prototype.draw = function () {
    const flight = this.flight;
    const frame = this.frame;
    const centre = this.centrePosition();
    const centreId = this.centreId();
    const focus = flight.frames[frame].focus;
    const scratch = [0, 0, 0];
    const distance = this.camera.position.length();

    // Markers.
    for (const kind of Object.keys(this.markers)) {
      const { points, members } = this.markers[kind];
      const buffer = points.geometry.attributes.position;
      let drawn = 0;
      for (const object of members) {
        const position = positionAt(flight, frame, object.id);
        if (position) {
          toScene(position, centre, scratch, 0);
          buffer.array.set(scratch, drawn * 3);
          const colours = points.geometry.attributes.color.array;
          new THREE.Color(object.colour).toArray(colours, drawn * 3);
          ++drawn;
        }
      }
      buffer.needsUpdate = true;
      points.geometry.attributes.color.needsUpdate = true;
      points.geometry.setDrawRange(0, drawn);
    }

    // Tracks, up to the current frame: refilled only when the frame or the centre's place
    // changes, not as the camera orbits or zooms.
    const colour = new THREE.Color();
    const tracksDrawn = this.trackFrame === frame && this.trackCentre !== undefined &&
      this.trackCentre.every((value, i) => value === centre[i]);
    if (!tracksDrawn) {
      this.fillTracks(frame, centre);
    }
    this.trackFrame = frame;
    this.trackCentre = centre;

    // Arrows along each vessel's +z axis, their heads in the plane facing the camera; and the
    // lines to what each one aims at.
    const arrow = this.arrows.geometry;
    const arrowPositions = arrow.attributes.position.array;
    const arrowColours = arrow.attributes.color.array;
    const targetPositions = this.targets.geometry.attributes.position.array;
    const length = distance * ARROW_FRACTION;
    const view = new THREE.Vector3();
    const side = new THREE.Vector3();
    const direction = new THREE.Vector3();
    const white = new THREE.Color(0xffffff);
    let arrowVertex = 0;
    let targetVertex = 0;
    this.targetCount = 0;
    for (const object of flight.objects) {
      const axis = axisAt(flight, frame, object.id);
      if (!axis) {
        continue;
      }
      const position = positionAt(flight, frame, object.id);
      toScene(position, centre, scratch, 0);
      const start = new THREE.Vector3(scratch[0], scratch[1], scratch[2]);
      direction.set(axis[0], axis[1], -axis[2]).normalize();
      const tip = start.clone().addScaledVector(direction, length);
      view.copy(this.camera.position).sub(tip).normalize();
      side.crossVectors(direction, view);
      if (side.lengthSq() < 1e-12) {
        side.set(1, 0, 0);
      }
      side.normalize();
      const back = tip.clone().addScaledVector(direction, -length * 0.3);
      const wing1 = back.clone().addScaledVector(side, length * 0.15);
      const wing2 = back.clone().addScaledVector(side, -length * 0.15);
      // Lighter than the vessel's track, which it often runs along.
      colour.setHex(object.colour).lerp(white, 0.55);
      for (const [a, b] of [[start, tip], [tip, wing1], [tip, wing2]]) {
        a.toArray(arrowPositions, arrowVertex * 3);
        b.toArray(arrowPositions, arrowVertex * 3 + 3);
        colour.toArray(arrowColours, arrowVertex * 3);
        colour.toArray(arrowColours, arrowVertex * 3 + 3);
        arrowVertex += 2;
      }
      // In a crowded flight, only the focus vessel's and the centre's lines: each costs a look at every object.
      if (this.targetLines && (!this.crowded || object.id === focus || object.id === centreId)) {
        const target = this.aimedAt(frame, object.id, position, axis);
        if (target >= 0) {
          const where = positionAt(flight, frame, target);
          toScene(position, centre, targetPositions, targetVertex * 3);
          toScene(where, centre, targetPositions, targetVertex * 3 + 3);
          targetVertex += 2;
          ++this.targetCount;
        }
      }
    }
    arrow.setDrawRange(0, arrowVertex);
    arrow.attributes.position.needsUpdate = true;
    arrow.attributes.color.needsUpdate = true;
    this.targets.geometry.setDrawRange(0, targetVertex);
    this.targets.geometry.attributes.position.needsUpdate = true;

    // Labels: only of objects that exist at this frame; in a crowded flight, pulses only while
    // they are the focus or the centre.
    for (const id of [focus, centreId]) {
      if (id >= 0 && id < flight.objects.length && !this.labelled.has(id)) {
        const label = this.makeLabel(flight.objects[id]);
        this.labels.push(label);
        this.labelled.set(id, label);
      }
    }
    this.labelsShown = 0;
    for (const label of this.labels) {
      const object = label.object;
      const position = positionAt(flight, frame, object.id);
      const crowdedPulse = this.crowded && object.pulse && object.id !== focus && object.id !== centreId;
      label.visible = position !== null && !crowdedPulse;
      label.element.classList.toggle('focused', object.id === focus);
      if (label.visible) {
        toScene(position, centre, scratch, 0);
        label.position.set(scratch[0], scratch[1], scratch[2]);
        ++this.labelsShown;
      }
    }

    // Near and far planes follow the camera, so that the depth buffer spans what is in view
    // from a metre to the far side of the flight.
    this.camera.near = Math.max(1e-3, distance * 1e-6);
    this.camera.far = Math.max(distance * 1e3, this.extent(frame, centre) * 4);
    this.camera.updateProjectionMatrix();

    this.renderer.render(this.scene, this.camera);
    this.labelRenderer.render(this.scene, this.camera);
    this.drawnCentre = centre;
    this.needsDraw = false;
    this.updateReadout();
    this.reportState();
  };

  // Every object's track from its first frame to frame, relative to centre.
  View.prototype.fillTracks = function (frame, centre) {
    const flight = this.flight;
    const track = this.tracks.geometry;
    const trackPositions = track.attributes.position.array;
    const trackColours = track.attributes.color.array;
    const colour = new THREE.Color();
    let vertex = 0;
    for (const object of flight.objects) {
      if (object.firstFrame < 0 || object.firstFrame >= frame) {
        continue;
      }
      // As toScene, unrolled: this loop runs over every kept step of every object.
      colour.setHex(object.colour);
      const at = object.offset;
      let previous = flight.frames[object.firstFrame].values;
      for (let f = object.firstFrame + 1; f <= frame; ++f) {
        const next = flight.frames[f].values;
        const i = vertex * 3;
        trackPositions[i] = previous[at] - centre[0];
        trackPositions[i + 1] = previous[at + 1] - centre[1];
        trackPositions[i + 2] = -(previous[at + 2] - centre[2]);
        trackPositions[i + 3] = next[at] - centre[0];
        trackPositions[i + 4] = next[at + 1] - centre[1];
        trackPositions[i + 5] = -(next[at + 2] - centre[2]);
        trackColours[i] = trackColours[i + 3] = colour.r;
        trackColours[i + 1] = trackColours[i + 4] = colour.g;
        trackColours[i + 2] = trackColours[i + 5] = colour.b;
        vertex += 2;
        previous = next;
      }
    }
    track.setDrawRange(0, vertex);
    track.attributes.position.needsUpdate = true;
    track.attributes.color.needsUpdate = true;
  };

  // The farthest any object is from the centre at a frame (m).
  View.prototype.extent = function (frame, centre) {
    let largest = 0;
    for (let id = 0; id < this.flight.frames[frame].count; ++id) {
      const p = positionAt(this.flight, frame, id);
      largest = Math.max(largest, Math.hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]));
    }
    return largest;
  };

  // What a vessel aims at: the other object closest to its +z axis's line, within a thousandth
  // of a radian; -1 if none is. The host does not tell a vessel's target, but a vessel that
  // aims at one points its axis straight at it.
  View.prototype.aimedAt = function (frame, id, position, axis) {
    let best = -1;
    let bestAngle = 1e-3;
    for (let other = 0; other < this.flight.frames[frame].count; ++other) {
      if (other === id) {
        continue;
      }
      const p = positionAt(this.flight, frame, other);
      const d = [p[0] - position[0], p[1] - position[1], p[2] - position[2]];
      const length = Math.hypot(d[0], d[1], d[2]);
      if (!(length > 0)) {
        continue;
      }
      const cosine = (d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / length;
      const angle = Math.acos(Math.min(1, Math.max(-1, cosine)));
      if (angle < bestAngle) {
        bestAngle = angle;
        best = other;
      }
    }
    return best;
  };

  // Puts the camera at distance (m) from the centre, in the direction the orbit angles give
  // (radians: azimuth about +y from the -z side, polar from +y).
  View.prototype.placeCamera = function (distance, azimuth, polar) {
    const spherical = new THREE.Spherical(distance, polar, azimuth);
    this.camera.position.setFromSpherical(spherical);
    this.controls.target.set(0, 0, 0);
    this.controls.update();
    this.needsDraw = true;
  };

  View.prototype.cameraAngles = function () {
    const spherical = new THREE.Spherical().setFromVector3(this.camera.position);
    return { distance: spherical.radius, azimuth: spherical.theta, polar: spherical.phi };
  };

  // A distance that shows every object at the current frame.
  View.prototype.fitDistance = function () {
    const extent = this.extent(this.frame, this.centrePosition());
    return Math.max(10, extent * 2.6);
  };

  View.prototype.setFrame = function (frame) {
    const next = Math.max(0, Math.min(this.flight.frames.length - 1, frame));
    if (next !== this.frame) {
      this.frame = next;
      this.needsDraw = true;
    }
    this.playTime = this.flight.frames[this.frame].time;
    byId('view-slider').value = String(this.frame);
  };

  View.prototype.setCentre = function (value) {
    if (value === 'focus') {
      this.centre = { follow: true, id: -1 };
    } else {
      const id = Number(value);
      if (Number.isInteger(id) && id >= 0 && id < this.flight.objects.length) {
        this.centre = { follow: false, id: id };
      }
    }
    byId('view-centre').value = this.centre.follow ? 'focus' : String(this.centre.id);
    this.needsDraw = true;
  };

  // ---- Controls and readout ----

  View.prototype.bindControls = function () {
    const flight = this.flight;
    const slider = byId('view-slider');
    slider.max = String(flight.frames.length - 1);
    slider.value = String(this.frame);
    slider.addEventListener('input', () => {
      this.pause();
      this.setFrame(Number(slider.value));
    });

    const play = byId('view-play');
    play.addEventListener('click', () => (this.playing ? this.pause() : this.play()));

    // Speeds in flight seconds per second: at 1x the whole flight plays in about 20 s.
    const duration = Math.max(flight.frames[flight.frames.length - 1].time - flight.frames[0].time, 1e-9);
    this.baseRate = duration / 20;
    const speed = byId('view-speed');
    for (const factor of [0.25, 1, 4, 16]) {
      const option = document.createElement('option');
      option.value = String(factor);
      option.textContent = factor + '\u00d7 (' + number(this.baseRate * factor) + ' s/s)';
      speed.appendChild(option);
    }
    speed.value = '1';
    speed.addEventListener('change', () => {
      this.speed = Number(speed.value);
      this.reportState();
    });

    const centre = byId('view-centre');
    const follow = document.createElement('option');
    follow.value = 'focus';
    follow.textContent = 'the focus vessel (follows it)';
    centre.appendChild(follow);
    for (const object of flight.objects) {
      const option = document.createElement('option');
      option.value = String(object.id);
      option.textContent = isolated(object.label) + ' (' + isolated(visibleText(object.className)) + ', id ' + object.id + ')';
      centre.appendChild(option);
    }
    centre.addEventListener('change', () => this.setCentre(centre.value));

    const lines = byId('view-target-lines');
    lines.addEventListener('change', () => {
      this.targetLines = lines.checked;
      this.needsDraw = true;
    });

    // The legend's object list; a click centres on that object.
    const list = byId('view-objects');
    const shown = flight.objects.filter((object) => !object.pulse).slice(0, LABEL_LIMIT);
    for (const object of shown) {
      list.appendChild(this.legendRow(object, object.label, object.body ? 'body' : visibleText(object.className)));
    }
    const pulses = flight.objects.filter((object) => object.pulse);
    if (pulses.length > 0) {
      const row = this.legendRow(pulses[0], pulses[0].label, pulses.length === 1 ? 'a pulse' : 'the first of ' + pulses.length + ' pulses');
      list.appendChild(row);
    }
    const rest = flight.objects.length - shown.length - pulses.length;
    if (rest > 0) {
      const note = document.createElement('div');
      note.className = 'note';
      note.textContent = 'and ' + rest + ' more vessels (in the centre list)';
      list.appendChild(note);
    }

    // Event marks on the timeline: where each key event, launch and focus change happened.
    const marks = byId('view-marks');
    const span = Math.max(1, flight.frames.length - 1);
    this.eventMarks = 0;
    for (const event of flight.events.slice(0, MARK_LIMIT)) {
      const frame = flight.frameOfStep.get(event.step);
      const mark = document.createElement('div');
      mark.className = 'event-mark ' + (event.kind === 'key' || event.kind === 'launch' || event.kind === 'focus' ? event.kind : 'key');
      mark.style.left = (100 * frame / span) + '%';
      mark.title = 'step ' + event.step + ': ' + this.eventText(event);
      mark.addEventListener('click', () => {
        this.pause();
        this.setFrame(frame);
      });
      marks.appendChild(mark);
      ++this.eventMarks;
    }

    window.addEventListener('resize', () => {
      const width = window.innerWidth || 800;
      const height = window.innerHeight || 600;
      this.renderer.setSize(width, height);
      this.labelRenderer.setSize(width, height);
      this.camera.aspect = width / height;
      this.needsDraw = true;
    });
    window.addEventListener('hashchange', () => {
      if (location.hash !== this.lastFragment) {
        this.applyFragment(location.hash);
      }
    });
    this.controls.addEventListener('end', () => this.writeFragment());
  };

  // A row of the legend: the object's swatch, its name (isolated as the labels are) and what it is.
  View.prototype.legendRow = function (object, text, what) {
    const row = document.createElement('div');
    row.className = 'legend-row';
    const swatch = document.createElement('span');
    swatch.className = 'swatch ' + kindOf(object);
    swatch.style.background = '#' + new THREE.Color(object.colour).getHexString();
    const name = document.createElement('span');
    name.className = 'legend-name';
    name.textContent = text;
    const kind = document.createElement('span');
    kind.className = 'note';
    kind.textContent = '(' + what + ')';
    row.appendChild(swatch);
    row.appendChild(name);
    row.appendChild(kind);
    row.addEventListener('click', () => this.setCentre(String(object.id)));
    return row;
  };

  View.prototype.eventText = function (event) {
    const name = (id) => (id >= 0 && id < this.flight.objects.length ? this.flight.objects[id].label : '-');
    if (event.kind === 'launch') {
      return 'launch of ' + isolated(name(event.object)) + ' (id ' + event.object + ')';
    }
    if (event.kind === 'focus') {
      return 'the focus moves to ' + isolated(name(event.object)) + ' (id ' + event.object + ')';
    }
    return 'key ' + visibleText(event.text || '');
  };

  View.prototype.play = function () {
    if (this.frame >= this.flight.frames.length - 1) {
      this.setFrame(0);
    }
    this.playing = true;
    this.playTime = this.flight.frames[this.frame].time;
    this.lastTick = performance.now();
    byId('view-play').textContent = 'Pause';
    this.reportState();
  };

  View.prototype.pause = function () {
    if (this.playing) {
      this.playing = false;
      byId('view-play').textContent = 'Play';
      this.writeFragment();
      this.reportState();
    }
  };

  View.prototype.tick = function (now) {
    if (this.playing) {
      const seconds = Math.min(0.25, (now - this.lastTick) / 1000);
      this.lastTick = now;
      this.playTime += seconds * this.baseRate * this.speed;
      const last = this.flight.frames.length - 1;
      const frame = frameAtTime(this.flight, this.playTime);
      this.setFrame(frame);
      this.playTime = Math.max(this.playTime, this.flight.frames[frame].time);
      if (frame >= last) {
        this.pause();
      }
    }
    if (this.needsDraw) {
      this.draw();
      this.fragmentDue = true;
    }
    // The address follows the view, at most a few times a second (and not while playing).
    if (this.fragmentDue && !this.playing && now - (this.lastFragmentTime || 0) > 250) {
      this.writeFragment();
      this.fragmentDue = false;
    }
  };

  View.prototype.updateReadout = function () {
    const flight = this.flight;
    const frame = flight.frames[this.frame];
    const focus = frame.focus >= 0 ? isolated(flight.objects[frame.focus].label) : 'none';
    const centre = flight.objects[this.centreId()];
    byId('view-readout').textContent = 'step ' + frame.step + ' of ' + flight.stepsFlown + ', t = ' + number(frame.time) +
      ' s; focus: ' + focus + '; centre: ' + (centre ? isolated(centre.label) : '-') + '; camera ' +
      metres(this.camera.position.length()) + ' from it';
  };

  // ---- The address's fragment: #step=N&centre=focus|ID&zoom=METRES&orbit=AZIMUTH,POLAR (degrees)&lines=1 ----

  View.prototype.fragment = function () {
    const angles = this.cameraAngles();
    const degrees = (radians) => Math.round(radians * 180 / Math.PI * 100) / 100;
    const parts = [
      'step=' + this.flight.frames[this.frame].step,
      'centre=' + (this.centre.follow ? 'focus' : this.centre.id),
      'zoom=' + Number(angles.distance.toPrecision(6)),
      'orbit=' + degrees(angles.azimuth) + ',' + degrees(angles.polar),
    ];
    if (this.targetLines) {
      parts.push('lines=1');
    }
    return '#' + parts.join('&');
  };

  View.prototype.writeFragment = function () {
    const fragment = this.fragment();
    this.lastFragmentTime = performance.now();
    if (fragment === location.hash) {
      return;
    }
    this.lastFragment = fragment;
    try {
      history.replaceState(null, '', fragment);
    } catch {
      location.replace(fragment);  // where the page's address cannot be replaced in history
    }
  };

  // Applies a fragment; what it does not give (or gives wrongly) stays as it is.
  View.prototype.applyFragment = function (hash) {
    const values = new URLSearchParams(String(hash).replace(/^#/, ''));
    if (values.has('step')) {
      const step = Number(values.get('step'));
      if (Number.isFinite(step)) {
        this.setFrame(frameAtStep(this.flight, step));
      }
    }
    if (values.has('centre')) {
      this.setCentre(values.get('centre'));
    }
    if (values.has('lines')) {
      this.targetLines = values.get('lines') === '1';
      byId('view-target-lines').checked = this.targetLines;
    }
    const angles = this.cameraAngles();
    let distance = angles.distance;
    let azimuth = angles.azimuth;
    let polar = angles.polar;
    const zoom = Number(values.get('zoom'));
    if (values.has('zoom') && zoom > 0 && Number.isFinite(zoom)) {
      distance = zoom;
    }
    const orbit = (values.get('orbit') || '').split(',').map(Number);
    if (orbit.length === 2 && orbit.every(Number.isFinite)) {
      azimuth = orbit[0] * Math.PI / 180;
      polar = Math.min(Math.PI - 1e-3, Math.max(1e-3, orbit[1] * Math.PI / 180));
    }
    this.placeCamera(distance, azimuth, polar);
    this.needsDraw = true;
  };

  // ---- Reports ----

  // The canvas's pixels that are not background, read back from WebGL.
  View.prototype.countLitPixels = function () {
    const gl = this.renderer.getContext();
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    // The background as the canvas holds it: the colour's sRGB bytes.
    const r = (BACKGROUND >> 16) & 0xff;
    const g = (BACKGROUND >> 8) & 0xff;
    const b = BACKGROUND & 0xff;
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) > 24) {
        ++lit;
      }
    }
    this.litPixels = lit;
    root.setAttribute('data-view-lit-pixels', String(lit));
    return lit;
  };

  View.prototype.reportState = function () {
    const frame = this.flight.frames[this.frame];
    const angles = this.cameraAngles();
    const centreId = this.centreId();
    const state = {
      step: frame.step,
      frame: this.frame,
      time: frame.time,
      focus: frame.focus,
      centre: { follow: this.centre.follow, id: centreId, position: this.centrePosition() },
      camera: { distance: angles.distance, azimuth: angles.azimuth, polar: angles.polar },
      playing: this.playing,
      speed: this.speed,
      targetLines: this.targetLines,
      drawn: { labels: this.labelsShown, targetLines: this.targetCount },
      fragment: this.fragment(),
    };
    byId('view-state').textContent = jsonForText(state);
    root.setAttribute('data-view-step', String(frame.step));
  };

  // What the page drew, for the tests to hold against the run's CSV: the objects, and their
  // positions at the first and last step, at every event's step and at a few steps between,
  // as the view holds them: the centre's position plus the position relative to it from which
  // the scene is drawn.
  View.prototype.summary = function () {
    const flight = this.flight;
    const last = flight.frames.length - 1;
    const chosen = new Set([0, last]);
    for (const event of flight.events) {
      chosen.add(flight.frameOfStep.get(event.step));
    }
    for (let i = 1; i <= SAMPLE_COUNT; ++i) {
      chosen.add(Math.round(last * i / (SAMPLE_COUNT + 1)));
    }
    const scratch = [0, 0, 0];
    const samples = [...chosen].sort((a, b) => a - b).map((frameIndex) => {
      const frame = flight.frames[frameIndex];
      const focus = frame.focus >= 0 ? frame.focus : 0;
      const centre = positionAt(flight, frameIndex, focus) || [0, 0, 0];
      const objects = [];
      for (let id = 0; id < frame.count; ++id) {
        toScene(positionAt(flight, frameIndex, id), centre, scratch, 0);
        const entry = { id: id, position: [scratch[0] + centre[0], scratch[1] + centre[1], -scratch[2] + centre[2]] };
        const axis = axisAt(flight, frameIndex, id);
        if (axis) {
          entry.axis = axis;
        }
        objects.push(entry);
      }
      return { step: frame.step, time: frame.time, focus: frame.focus, objects: objects };
    });
    return {
      title: flight.title,
      stepsFlown: flight.stepsFlown,
      stepsRecorded: flight.stepsRecorded,
      frames: flight.frames.length,
      thinned: flight.thinned,
      objects: flight.objects.map((object) => ({
        id: object.id, name: object.name, label: object.label, class: object.className, kind: kindOf(object),
        firstStep: object.firstFrame >= 0 ? flight.frames[object.firstFrame].step : null,
      })),
      events: flight.events.length,
      drawn: {
        markers: Object.values(this.markers).reduce((sum, set) => sum + set.points.geometry.drawRange.count, 0),
        labels: this.labelsShown,
        labelLimit: LABEL_LIMIT,
        trackSegments: this.tracks.geometry.drawRange.count / 2,
        arrows: this.arrows.geometry.drawRange.count / 6,
        eventMarks: this.eventMarks,
        litPixels: this.litPixels,
      },
      samples: samples,
    };
  };

  // JSON that stays plain text in any serialisation of the page: the characters HTML escapes in
  // text (<, >, &, no-break space) are written as JSON escapes.
  function jsonForText(value) {
    return JSON.stringify(value).replace(/[<>&\u00a0]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  }

  // ---- Start: everything up to the first frame happens now, synchronously, so that a browser
  // that only loads the page (chromium --dump-dom) sees it drawn ----

  function start() {
    let flight;
    try {
      flight = readFlight(JSON.parse(byId('flight-data').textContent));
    } catch (error) {
      showMessage('This page cannot show its flight: ' + error.message + '.', 'failed');
      guard.report('the flight data: ' + error.message);
      return;
    }
    document.title = visibleText(flight.title);
    byId('view-title').textContent = visibleText(flight.title);
    const notice = byId('view-thinned');
    if (flight.thinned) {
      notice.hidden = false;
      notice.textContent = 'Thinned to fit ' + (flight.budgetBytes / 1e6) + ' MB: ' + flight.frames.length + ' of the ' +
        flight.stepsRecorded + ' steps are shown (every event\'s step, the first and the last among them).';
    }
    if (flight.sizeBytes > flight.budgetBytes) {
      notice.hidden = false;
      notice.textContent += (flight.thinned ? ' ' : '') + 'The steps always kept (the first, the last and every ' +
        'step with an event) need ' + (flight.sizeBytes / 1e6).toPrecision(3) + ' MB, more than the budget of ' +
        (flight.budgetBytes / 1e6) + ' MB: all of them are here.';
    }

    const view = new View(flight);
    try {
      view.build();
    } catch (error) {
      showMessage('This flight view needs WebGL, which this browser does not offer or has turned off (' + error.message +
        '). Turn on hardware acceleration or WebGL in the browser\'s settings, or open the page in another browser. ' +
        'The flight: ' + flight.objects.length + ' objects, ' + flight.stepsFlown + ' steps.', 'no-webgl');
      return;
    }
    view.bindControls();
    view.placeCamera(view.fitDistance(), 0, Math.PI * 35 / 180);
    if (location.hash.length > 1) {
      view.applyFragment(location.hash);
    }
    view.draw();
    view.countLitPixels();
    byId('view-summary').textContent = jsonForText(view.summary());
    guard.view = view;
    guard.countLitPixels = () => view.countLitPixels();
    root.setAttribute('data-view-state', 'ready');

    // A frame that throws stops the loop: the error is shown and counted once, not every frame.
    const loop = (now) => {
      try {
        view.tick(now);
      } catch (error) {
        guard.report('drawing a frame: ' + error.message);
        root.setAttribute('data-view-state', 'failed');
        return;
      }
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
  }

  start();
})();
