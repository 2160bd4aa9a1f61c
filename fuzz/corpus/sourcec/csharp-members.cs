using System;
using System.Collections.Generic;

namespace Shapes.Geometry {
    [Serializable]
    public sealed class Polygon<T> : Shape, IComparable<Polygon<T>> where T : struct {
        private readonly List<T> points = new List<T>();
        public int? Sides { get; private set; }
        public string Name => @"poly""gon";
        public event EventHandler Changed;
        public Polygon(int sides) : base("polygon") { Sides = sides; }
        public int CompareTo(Polygon<T> other) {
            foreach (var p in points) if (p.Equals(default(T))) return -1;
            using (var w = new System.IO.StringWriter()) { w.Write($"{Name}:{Sides}"); }
            lock (points) { checked { return (Sides ?? 0) - (other?.Sides ?? 0); } }
        }
        public static Polygon<T> operator +(Polygon<T> a, Polygon<T> b) => a;
        public T this[int i] { get { return points[i]; } set { points[i] = value; } }
        delegate void Visit(ref T item, out int count, params object[] rest);
    }
    public enum Color : byte { Red = 1, Green, Blue }
    internal struct Pair { public int A, B; }
}
