import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import SvgIcon from './SvgIcon.vue';
import { icons } from './icons.js';

afterEach(() => vi.restoreAllMocks());

const SHAPES = ['path', 'rect', 'circle', 'ellipse'];

describe('icons', () => {
  it.each(Object.keys(icons))('%s draws its shapes, classed only as filled or cut parts', (name) => {
    const svg = mount(SvgIcon, { props: { name } }).find('svg');
    const shapes = [...svg.element.children];
    expect(shapes.map((shape) => shape.tagName)).toEqual(icons[name].map((shape) => shape.tag));
    expect(shapes.every((shape) => SHAPES.includes(shape.tagName))).toBe(true);
    const classes = shapes.flatMap((shape) => [...shape.classList]);
    expect(classes.every((name) => ['filled', 'cut'].includes(name))).toBe(true);
  });

  it.each([
    [{}, { fill: 'none', stroke: 'currentColor', width: undefined, height: undefined }],
    [{ filled: true }, { fill: 'currentColor', stroke: 'none' }],
    [{ size: 20 }, { fill: 'none', width: '20', height: '20' }],
  ])('with %j the icon is drawn with %j', (props, attributes) => {
    const svg = mount(SvgIcon, { props: { name: 'close', ...props } }).find('svg');
    expect(svg.attributes()).toMatchObject({ viewBox: '0 0 24 24', 'aria-hidden': 'true', 'stroke-width': '2' });
    for (const [attribute, value] of Object.entries(attributes)) expect(svg.attributes(attribute)).toBe(value);
  });

  it('warns of a name that is not in the table and draws nothing', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const svg = mount(SvgIcon, { props: { name: 'nowhere' } }).find('svg');
    expect(svg.element.children).toHaveLength(0);
    expect(warn.mock.calls.join(' ')).toContain('Invalid prop');
  });
});
