-- The platform bootstrap the gateway relies on: roles, claim helpers, storage helpers.
begin;
select tests.eq((select string_agg(rolname || ':' || rolcanlogin || ':' || rolinherit || ':' || rolbypassrls, ',' order by rolname)
                 from pg_roles where rolname in ('anon', 'authenticated', 'service_role', 'authenticator')),
                'anon:false:false:false,authenticated:false:false:false,authenticator:true:false:false,service_role:false:false:true',
                'role attributes');
select tests.ok(pg_has_role('authenticator', r, 'member'), 'authenticator may become ' || r)
from unnest(array['anon', 'authenticated', 'service_role']) r;

-- Claims as JSON, and the older single-claim settings taking precedence.
select set_config('request.jwt.claims', '{"sub":"00000000-0000-4000-8000-000000000001","role":"authenticated","email":"a@x"}', true);
select tests.eq(auth.uid(), '00000000-0000-4000-8000-000000000001'::uuid, 'uid from claims');
select tests.eq(auth.role(), 'authenticated', 'role from claims');
select tests.eq(auth.email(), 'a@x', 'email from claims');
select tests.eq(auth.jwt() ->> 'role', 'authenticated', 'jwt from claims');
select set_config('request.jwt.claim.sub', '00000000-0000-4000-8000-000000000002', true);
select tests.eq(auth.uid(), '00000000-0000-4000-8000-000000000002'::uuid, 'claim.sub first');
select set_config('request.jwt.claim.sub', '', true);
select set_config('request.jwt.claims', '{"role":"anon"}', true);
select tests.eq(auth.uid(), null::uuid, 'no subject, no uid');
select set_config('request.jwt.claims', '', true);
select tests.eq(auth.jwt(), null::jsonb, 'no claims');

select tests.eq(storage.foldername('g1/s2/a.b.mp3'), '{g1,s2}'::text[], 'foldername');
select tests.eq(storage.filename('g1/s2/a.b.mp3'), 'a.b.mp3', 'filename');
select tests.eq(storage.extension('g1/s2/a.b.mp3'), 'mp3', 'extension');
select tests.eq((select count(*) from pg_publication where pubname = 'supabase_realtime'), 1::bigint, 'publication');
select tests.eq((select count(distinct version) from supabase_migrations.schema_migrations), :migration_count::bigint,
                'every migration recorded once');
rollback;
